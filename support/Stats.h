#pragma once

#include <algorithm>
#include <vector>

// The middle of the runs; for an even count the mean of the two middle values, so neither
// middle run alone sets the figure. Empty input has no median: callers pass one run or more.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
