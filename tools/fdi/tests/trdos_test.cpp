#include <gtest/gtest.h>

#include "tools/fdi/trdos.h"

namespace varnok::fdi {
namespace {

TEST(Trdos, Placeholder) { EXPECT_EQ(TypeOfGeometry({80, 2}), 0x16); }

}  // namespace
}  // namespace varnok::fdi
