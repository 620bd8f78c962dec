#pragma once
// A virtual bus served in-process on a real pseudo-terminal, with a client on its slave end.

#include "BusClient.h"
#include "vbus/bus/SimulationClock.h"
#include "vbus/bus/VirtualBus.h"
#include "vbus/pty/PtyServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korven::vbus::test {

class BusFixture : public ::testing::Test {
protected:
    // Starts the bus with `devices`; `live` also runs the simulation clock.
    void start(const std::vector<DeviceEntry>& devices, std::uint32_t rate = 1000000, bool live = false) {
        bus = std::make_unique<VirtualBus>(devices);
        server = std::make_unique<PtyServer>(*bus);
        if (live) clock = std::make_unique<SimulationClock>(*bus);
        client = std::make_unique<BusClient>(server->slavePath(), rate);
    }
    void TearDown() override {
        client.reset();
        clock.reset();
        server.reset();
        bus.reset();
    }

    std::unique_ptr<VirtualBus> bus;
    std::unique_ptr<PtyServer> server;
    std::unique_ptr<SimulationClock> clock;
    std::unique_ptr<BusClient> client;
};

}  // namespace korven::vbus::test
