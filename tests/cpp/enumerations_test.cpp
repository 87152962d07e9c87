#include <gtest/gtest.h>

#include "utils/enumerations.h"

TEST(Enumerations, Placeholder) { EXPECT_EQ(mivo::device_type_to_text(mivo::DeviceType::BusDevice), "Bus"); }
