// What nearly every test program parses: the standard library's common
// headers and GoogleTest, precompiled together with cmake/pch_std.h (and
// cmake/pch_qt.h for the programs that link Qt Widgets) once for all test
// programs alike (cmake/LumoTargets.cmake); nothing here may depend on a
// program's own definitions.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
