// Cosine and arc cosine that give the same bits on every platform.
//
// The C libraries of Linux and Windows round cos and acos differently in the
// last bit for some arguments, and that bit reaches the normal map: a corner
// angle is a blending weight, and a cosine decides whether two faces blend at
// all. These versions use only +, -, *, / and sqrt, each rounded once as IEEE
// double arithmetic prescribes (SSE2, no fused multiply-add), so an object
// gives the same normals bit for bit wherever the plug-in runs. Both stay
// within an ulp or two of the exact value for the arguments the plug-in meets.
#pragma once

#include <cstddef>

// cos(x) in radians. Exact quadrant reduction for |x| below about 1.6e6; past
// that the result is still deterministic but loses accuracy. NaN and infinite
// arguments give NaN.
double portableCos(double x);

// acos(x) in radians, in [0, pi]. Arguments outside [-1, 1] and NaN give NaN.
double portableAcos(double x);

// results[i] = portableAcos(arguments[i]) for i < count, bit for bit, several
// at a time on the processor's vector lanes; a call costs a fraction of one
// call per argument. The two arrays may be the same but must not overlap
// otherwise.
void portableAcosMany(const double* arguments, double* results, size_t count);
