#pragma once

// The client's modules started as a first start on an empty base folder starts them (the shipped
// content copied in), and the local guest activated as the user switch does, its rooms drawn
// by the software renderer into a small picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/Startup.h"
#include "base/errors/CrashReport.h"
#include "base/image/Dib.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "scene/raster/SoftRenderer.h"
#include "spaces/User.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace apptest {

class CFirstStartTest : public ::testing::Test {
protected:
    static constexpr int32_t kW = 160;
    static constexpr int32_t kH = 120;
    // What the offline switch's user switch passes for a local user.
    static constexpr uint32_t kLocalUserFlags = 0xFF3;
    static constexpr uint32_t kLocalHost = 0x0100007F;

    void SetUp() override {
        setenv("TESSARAND_HOME", m_base.Path().c_str(), 1);
        m_nShow = ShowInternal.exchange(0);
        CStartupOptions options;
        options.m_bCopyShippedContent = true;
        std::string strError;
        ASSERT_TRUE(AppInit(options, strError)) << strError;
    }
    void TearDown() override {
        AppExit();
        ReleaseStartHooks();
        ShowInternal = m_nShow;
        unsetenv("TESSARAND_HOME");
    }
    // The guest activated as the user switch does, the rooms seen through their cameras.
    void ActivateGuest() {
        m_hDIB = DIBCreate(kW, kH, 16);
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
        // The room's first camera shows the room (the chase view needs the own actor's body).
        RegPutProductString("Owner", "OwnerStageModeType", "0");
        ASSERT_EQ(ActivateUser(kLocalUserFlags, "Guest", "Guest", kLocalHost, "en", kLocalHost,
                               nullptr),
                  1);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"base"};
    DIBHandle m_hDIB;
    uint32_t m_nShow = 0;
};

}  // namespace apptest
