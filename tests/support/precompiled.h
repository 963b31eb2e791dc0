// The headers most test files include, compiled once per build: Google Test,
// the standard library's common parts and the most used headers of the
// libraries every test links (through zav_test_support). Each test target
// reuses the precompiled form (tests/CMakeLists.txt); a test still includes
// what it uses, as if this file were not there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "platform/system.h"
#include "support/fatalCapture.h"
