// Precompiled for the test programs on top of pch_base.h or pch_gui.h: GoogleTest, the
// tests' own helpers and the standard headers that most tests include besides. Each
// unity batch of tests otherwise parses GoogleTest afresh (about two seconds of
// processor time a batch). GoogleMock stays out: no test uses it.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
