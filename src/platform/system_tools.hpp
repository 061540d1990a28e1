#pragma once
// Stand-ins for the macOS report programs: they answer from Linux's own facts, in the output
// form the hardware detection parses.
#include <filesystem>
#include <string>
#include <string_view>

namespace skerryclient_lib::platform {

struct SystemToolSources {
    std::filesystem::path pci_devices = "/sys/bus/pci/devices";
    // The PCI name list, when the machine has one (pciutils / hwdata).
    std::filesystem::path pci_ids = "/usr/share/misc/pci.ids";
    std::filesystem::path pci_ids_alt = "/usr/share/hwdata/pci.ids";
    std::filesystem::path os_release = "/etc/os-release";
};

// "system_profiler SPDisplaysDataType": one block with a "Chipset Model:" line per display
// controller on the PCI bus.
std::string display_report(const SystemToolSources& sources = {});

// "sw_vers -productVersion": the VERSION_ID of os-release and a line feed.
std::string product_version(const SystemToolSources& sources = {});

// The adapter name for a PCI vendor and device, from the name list when it has them.
std::string display_adapter_name(unsigned vendor, unsigned device, std::string_view pci_ids_text);

}  // namespace skerryclient_lib::platform
