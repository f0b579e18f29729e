// Plain references for the candidate-list tests: per-pixel candidates kept as
// values, the slots a list must hold after a series of insertions (found by
// sorting all candidates), and the blend of finalise computed in double.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vxtest {

struct Candidate {
  int error = 0;
  int second = 0;
  int pred[3] = {0, 0, 0};
  int order = 0;  // arrival, for the stable ordering of equal errors
};

// What slots first..last hold after inserting `arrivals` into an emptied
// range: the candidates whose error is below `empty`, stably sorted by
// error, the first (last - first + 1) of them; the remaining slots are empty
// (error `empty`, prediction not defined).
inline std::vector<Candidate> keptBySorting(std::vector<Candidate> arrivals, int slots, int empty) {
  std::vector<Candidate> real;
  for (const Candidate& c : arrivals)
    if (c.error < empty) real.push_back(c);
  std::stable_sort(real.begin(), real.end(), [](const Candidate& a, const Candidate& b) { return a.error < b.error; });
  if (static_cast<int>(real.size()) > slots) real.resize(slots);
  while (static_cast<int>(real.size()) < slots) {
    Candidate e;
    e.error = empty;
    e.second = empty;
    e.order = -1;
    real.push_back(e);
  }
  return real;
}

// exp(-(e / s)^2) through the 13 points of the short lists' curve, in double.
inline double shortCurveWeight(double e, double s) {
  const double f[13] = {0, 0.15, 0.25, 0.5, 1, 1.25, 1.5, 1.75, 2, 2.25, 3, 5, 0};
  const double v[13] = {1, 0.97775, 0.93941, 0.7788, 0.36788, 0.20961, 0.1054,
                        0.046771, 0.018316, 0.0063297, 0.00012341, 1.3888e-11, 1e-11};
  double level[13];
  for (int i = 0; i < 12; ++i) level[i] = f[i] * s;
  level[12] = 131072;
  for (int i = 0; i < 12; ++i)
    if (level[i] <= e && e < level[i + 1]) return v[i] + (e - level[i]) * (v[i + 1] - v[i]) / (level[i + 1] - level[i]);
  return e;
}

inline int byteTableWeight(int e, double s) {
  if (e == 255) return 0;
  return static_cast<int>(std::floor(std::exp(-(e / s) * (e / s)) * 255.0));
}

}  // namespace vxtest
