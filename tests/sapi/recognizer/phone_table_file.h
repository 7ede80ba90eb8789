#pragma once
// Phone-set table files for the tests: the fixture writer's, with the
// entries as given (the caller sorts them).
#include "tools/fixtures/phone_conv_writer.h"

namespace qtest {

using PhoneTableEntry = fixtures::PhoneConvEntry;
using fixtures::appendWord;
using fixtures::phoneTableBytes;

}  // namespace qtest
