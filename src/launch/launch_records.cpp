#include "launch/launch_records.hpp"

namespace skerryclient_lib::launch {

std::string renderer_display_name(const std::string& id) {
    if (id == "NATIVE") return "Native OpenGL";
    if (id == "MESA_D3D12") return "Mesa D3D12";
    if (id == "MESA_ZINK") return "Mesa Zink";
    if (id == "MESA_LLVM_PIPE") return "Mesa software fallback";
    return id;
}

RendererAttempt RendererAttempt::native() {
    return {"NATIVE", "Native OpenGL", {}, {}};
}

}  // namespace skerryclient_lib::launch
