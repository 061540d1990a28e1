#pragma once
// The per-process test certificate authority and the loopback server certificate it signs.
#include <string>

namespace skerry_test {

struct TestCertificates {
    std::string ca_file;
    std::string server_cert_file;
    std::string server_key_file;
};

// Made once per process, in a fresh temporary folder removed at exit.
const TestCertificates& test_certificates();

}  // namespace skerry_test
