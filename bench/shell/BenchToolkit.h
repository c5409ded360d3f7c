// The toolkit, the parameters and the resource archive, started once for all the
// benchmarks of the shell program (one application object serves them all).
#pragma once

void StartBenchToolkit();
