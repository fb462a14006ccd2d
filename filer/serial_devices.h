// The serial devices of this machine, as the port choice offers them: the stable names
// udev gives adapters under serial/by-id first, then the USB, ACM and built-in serial
// ports that answer a terminal query. Nothing is read from or written to a device.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace filer {

// The devices under dev_root (normally "/dev"), in this order:
//  1. every entry of dev_root/serial/by-id that leads to an existing file, by name;
//  2. dev_root/ttyUSB<n>, ttyACM<n> and ttyS<n>, each kind by number, that answer a
//     termios query (or are refused as in use), leaving out those a by-id name of step 1
//     already stands for.
// An answer is asked for by opening the device without waiting and closing it again.
std::vector<std::string> FindSerialDevices(const std::string& dev_root = "/dev");

// True when a and b name the same file, through links or not.
bool SameDevice(const std::string& a, const std::string& b);

// The port names ("COM1".."COM4") whose device in devices (COM1..COM4) is device.
std::vector<std::string> PortsOf(const std::string& device,
                                 const std::array<std::string, 4>& devices);

}  // namespace filer
