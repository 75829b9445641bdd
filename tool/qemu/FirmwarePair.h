// Whether a variables file belongs to a code image. QEMU maps the two as one flash device at the
// top of the address space, the variables just below the code, and the firmware was built to find
// its store there: a pair fills a flash of a power-of-two size (OVMF_CODE_4M.fd and
// OVMF_VARS_4M.fd 4 MiB, OVMF_CODE.fd and OVMF_VARS.fd 2 MiB). A variables file of another size
// puts the store where the firmware does not look, and the driver then meets no variable service.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim::qemu {

// None when they fit; else what is wrong, naming the variables files in `folders` that would
// fit the code.
std::optional<std::string> MismatchedVariables(const std::string& codePath, size_t codeBytes,
                                               const std::string& varsPath, size_t varsBytes,
                                               const std::vector<std::string>& folders);

} // namespace sim::qemu
