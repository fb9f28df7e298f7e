#pragma once

struct WindowTableLayout;

// The magnitude of the analysis window's spectrum at the distance `v` (in
// bins of the zero-padded transform) from its centre, interpolated linearly
// in the table of n values d[0 .. n - 1] that spans the distances 0 .. e
// (the table's scale); 1 at distance 0. Beyond e it is 0, at e exactly
// d[n - 1]; negative distances read the table only when its flag says it
// serves them, else 0. The table must hold at least one value and a finite
// e above 0 (see usableKernelTable).
float windowKernel(const WindowTableLayout& table, float v);

// Whether windowKernel can read the table.
bool usableKernelTable(const WindowTableLayout* table);
