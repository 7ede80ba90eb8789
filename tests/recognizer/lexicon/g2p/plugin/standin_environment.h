#pragma once
// What tests of objects over the stand-in plug-in set up: platform paths
// starting with a backslash lead into this edition's folder of plug-in
// builds, and a resource record with a lock class serves the objects'
// sections.
#include <gtest/gtest.h>

#include "platform/plat_path.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_rsrc.h"

namespace g2pstandin {

struct Environment {
  void open(const char* pluginDirectory, HeapHandle heap) {
    plat::setRootDirectory(pluginDirectory);
    CritsecClass lockClass = 0;
    ASSERT_EQ(critsec_ClassOpen(&lockClass), 0u);
    ASSERT_EQ(rsrc_Open(heap, lockClass, nullptr, nullptr, &resource), 0u);
  }
  void close() {
    EXPECT_EQ(rsrc_Close(resource), 0u);
    plat::setRootDirectory("");
  }
  ResourceHandle resource{};
};

}  // namespace g2pstandin
