#pragma once

#include <cstdint>

// The local file time minus the UTC file time of the same moment, in 100-ns units: what file
// times of the host gain to become the time values of scripts. Fixed when the machine starts
// (SimInit), so that a script sees one bias for the whole run; before that, computed on first use.
int64_t TimeZoneBias();
// Computes the bias anew from the host's zone rules at this moment.
void ComputeTimeZoneBias();
