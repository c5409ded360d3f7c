// The task manager's logs for code that must not be the one to make the task manager:
// any thread, any time (early in the start its settings are not read yet).
#pragma once

class TaskLogs;

// The task manager's logs once it exists, else null.
TaskLogs* FindTaskLogs();
