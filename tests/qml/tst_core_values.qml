import QtQuick
import QtTest
import Mirask

// The core's observable values as the screens bind to them.
TestCase {
    name: "CoreValues"

    function test_initial_values() {
        compare(Connector.stage, "disconnected")
        compare(Connector.stats.time, "00:00:00")
        compare(Connector.stats.down, 0)
        compare(Connector.stats.bytesIn, 0)
        compare(Connector.downHistory.length, 0)
        compare(Connector.upHistory.length, 0)
        compare(Connector.realIp, "...")
        compare(Connector.publicIp, "...")
        compare(Api.profilesChanged, 0)
    }
}
