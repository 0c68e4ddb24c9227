// The headers nearly every unit test includes, compiled once for the whole test program when the
// build asks for precompiled headers (QM_PRECOMPILED_HEADERS); each test still includes what it
// uses itself, so that it compiles the same without them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/runtime.h"
#include "shell/app_state.h"
#include "shell/dispatcher.h"
