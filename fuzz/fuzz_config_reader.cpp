// Any bytes as config.xml. The reader must never crash, and what it returns must hang
// together: the window trusts these shapes without checking them again.
#include "ConfigReader.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace {

bool headerComplete(const DeviceConfig &config)
{
    return config.appName && config.web && config.port && config.baud && config.nodes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConfigReadResult result = readConfig(xml);
    const DeviceConfig &config = result.config;

    // A document that does not parse has a fault and nothing read from it.
    if (!result.wellFormed) {
        FUZZ_CHECK(result.fault.has_value());
        FUZZ_CHECK(!config.appName && config.paramPages.isEmpty() && config.autoReads.isEmpty());
    }
    if (result.fault) {
        FUZZ_CHECK(!result.fault->message.isEmpty());
        FUZZ_CHECK(result.fault->line >= 0 && result.fault->column >= 0);
    } else {
        FUZZ_CHECK(headerComplete(config));
        // Every auto-read page polls, so each has its polling entry.
        FUZZ_CHECK(config.autoReads.size() == config.autoPages.size());
    }

    // The checker's reading (serialdesk --check) finds a fault exactly when the window's does, and
    // its first is the window's, or the XML fault that ends the list.
    const ConfigReadResult all = readConfig(xml, ConfigReadMode::AllFaults);
    FUZZ_CHECK(all.fault.has_value() == result.fault.has_value());
    FUZZ_CHECK(all.faults.isEmpty() == !all.fault.has_value());
    if (result.fault)
        FUZZ_CHECK(all.fault->message == result.fault->message);

    // The header is read whole before any group.
    if (!config.paramPages.isEmpty() || !config.fixedPages.isEmpty() || !config.autoPages.isEmpty())
        FUZZ_CHECK(headerComplete(config));
    // The polling entries are sized from the page count before any page is read.
    FUZZ_CHECK(config.autoReads.size() >= config.autoPages.size());

    // Addresses are kept both as written and as read; the two must agree.
    for (const auto &page : config.paramPages) {
        for (const ParamRow &row : page.rows)
            FUZZ_CHECK(parseConfigInteger(row.addrText) == row.addr);
    }
    for (const auto &page : config.autoPages) {
        for (const AutoRow &row : page.rows)
            FUZZ_CHECK(parseConfigInteger(row.addrText) == row.addr);
    }
    return 0;
}
