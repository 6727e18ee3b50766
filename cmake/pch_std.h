// The standard library headers most of our sources include, precompiled with
// Qt (cmake/pch_qt.h) or GoogleTest (cmake/test_pch.h), cmake/LumoTargets.cmake.
// Only the C++ library: C and POSIX headers define macros (st_mtime and the
// like) that a source not including them must not see.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>
