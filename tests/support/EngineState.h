#pragma once
// The engine's process-wide state as the program starts, for tests that share one process:
// what one test function leaves in these globals would otherwise be the next one's start.

/// Gives the engine's process-wide state its start values: the real clock, the default date and
/// time formats, no run point hook and no database location read. Fails the current test when
/// a data module is still current: an earlier test left it alive, and the next one would run
/// against it.
void resetEngineState();
