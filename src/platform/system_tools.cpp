#include "platform/system_tools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "base/file_read.hpp"

namespace skerryclient_lib::platform {

namespace stdfs = std::filesystem;

namespace {

std::string read_text(const stdfs::path& path) { return read_whole_file(path).value_or(std::string()); }

bool parse_hex(std::string_view s, unsigned& out) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
    if (s.starts_with("0x")) s.remove_prefix(2);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    return ec == std::errc{} && end == s.data() + s.size() && !s.empty();
}

std::string_view known_vendor(unsigned vendor) {
    switch (vendor) {
        case 0x10de: return "NVIDIA";
        case 0x1002: return "AMD";
        case 0x8086: return "Intel";
        case 0x106b: return "Apple";
        case 0x1af4: return "Red Hat Virtio";
        case 0x1234: return "QEMU";
        case 0x15ad: return "VMware";
        default: return {};
    }
}

struct PciIdNames {
    std::string vendor;
    std::string device;
};

// pci.ids: "vvvv  Vendor" at column 0, "\tdddd  Device" below it.
PciIdNames look_up_pci_ids(std::string_view text, unsigned vendor, unsigned device) {
    PciIdNames names;
    const std::string vendor_key = fmt::format("{:04x}  ", vendor);
    const std::string device_key = fmt::format("\t{:04x}  ", device);
    bool in_vendor = false;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        if (in_vendor) {
            if (!line.empty() && line[0] != '\t' && line[0] != '#') break;
            if (line.starts_with(device_key)) {
                names.device = std::string(line.substr(device_key.size()));
                break;
            }
        } else if (line.starts_with(vendor_key)) {
            names.vendor = std::string(line.substr(vendor_key.size()));
            in_vendor = true;
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return names;
}

}  // namespace

std::string display_adapter_name(unsigned vendor, unsigned device, std::string_view pci_ids_text) {
    const PciIdNames listed = look_up_pci_ids(pci_ids_text, vendor, device);
    std::string vendor_name(known_vendor(vendor));
    if (vendor_name.empty()) vendor_name = listed.vendor.empty() ? fmt::format("Vendor {:04x}", vendor) : listed.vendor;
    if (listed.device.empty()) return fmt::format("{} Graphics {:04x}", vendor_name, device);
    // Marketing names sit in brackets: "TU106 [GeForce RTX 2070]".
    std::string_view model = listed.device;
    if (const auto open = model.find('['); open != std::string_view::npos) {
        const auto close = model.find(']', open);
        if (close != std::string_view::npos) model = model.substr(open + 1, close - open - 1);
    }
    return fmt::format("{} {}", vendor_name, model);
}

std::string display_report(const SystemToolSources& sources) {
    std::error_code ec;
    std::vector<stdfs::path> devices;
    for (stdfs::directory_iterator it(sources.pci_devices, ec), end; !ec && it != end; it.increment(ec))
        devices.push_back(it->path());
    std::sort(devices.begin(), devices.end());

    std::string pci_ids = read_text(sources.pci_ids);
    if (pci_ids.empty()) pci_ids = read_text(sources.pci_ids_alt);

    std::string report = "Graphics/Displays:\n\n";
    for (const auto& dev : devices) {
        unsigned cls = 0, vendor = 0, device = 0;
        // Class 0x03xxxx: display controllers.
        if (!parse_hex(read_text(dev / "class"), cls) || (cls >> 16) != 0x03) continue;
        if (!parse_hex(read_text(dev / "vendor"), vendor) || !parse_hex(read_text(dev / "device"), device)) continue;
        const std::string name = display_adapter_name(vendor, device, pci_ids);
        report += fmt::format("    {}:\n\n      Chipset Model: {}\n      Type: GPU\n      Bus: PCIe\n"
                              "      Vendor ID: 0x{:04x}\n      Device ID: 0x{:04x}\n\n",
                              name, name, vendor, device);
    }
    return report;
}

std::string product_version(const SystemToolSources& sources) {
    std::string_view text;
    const std::string content = read_text(sources.os_release);
    text = content;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.starts_with("VERSION_ID=")) {
            line.remove_prefix(11);
            if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
                line = line.substr(1, line.size() - 2);
            return std::string(line) + "\n";
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return "";
}

}  // namespace skerryclient_lib::platform
