// Lets the list engine in ui/ read colours and fonts from the managers above it.
#pragma once

void InstallListProviders();
