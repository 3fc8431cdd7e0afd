// The standard text devices and the write statements on them.
#include "session/devices.h"

#include <cstring>

#include "platform/console.h"
#include "platform/screen.h"

namespace {

// The local screen as a device: whatever is buffered goes to LocalScreen.
int LocalScreenTransfer(TextDevice& device) {
    ScreenWrite(device.buffer, device.count);
    device.count = 0;
    return 0;
}

int NoOperation(TextDevice&) { return 0; }

}  // namespace

DeviceState::DeviceState() {
    MakeLocalScreenDevice(standardOutput);
    MakeLocalScreenDevice(localOutput);
    // Before the session opens InLine reads the keyboard itself; the
    // device's routines do nothing.
    standardInput = TextDevice{.isOpen = true,
                               .forInput = true,
                               .open = NoOperation,
                               .transfer = NoOperation,
                               .flush = NoOperation,
                               .close = NoOperation};
}

DeviceState devices;

void MakeLocalScreenDevice(TextDevice& device) {
    device = TextDevice{.isOpen = true,
                        .open = NoOperation,
                        .transfer = LocalScreenTransfer,
                        .flush = LocalScreenTransfer,
                        .close = NoOperation};
}

// One write statement on a device: fills the buffer a piece at a time (as
// much as fits), handing it on each time it is full, then flushes. The
// transfer may write to the device itself, so the room left is looked at
// again after each one.
void DeviceWrite(TextDevice& device, const uint8_t* chars, size_t count) {
    while (count > 0) {
        if (device.count >= kDeviceBufferSize) {
            device.transfer(device);
            // A routine that left the buffer full would lose characters.
            if (device.count >= kDeviceBufferSize) device.count = 0;
        }
        size_t room = kDeviceBufferSize - device.count;
        size_t n = count < room ? count : room;
        std::memcpy(device.buffer + device.count, chars, n);
        device.count = static_cast<uint16_t>(device.count + n);
        chars += n;
        count -= n;
    }
    DeviceFlush(device);
}

void DeviceFlush(TextDevice& device) {
    if (device.flush) device.flush(device);
}

void Out(const Str& text) { DeviceWrite(devices.standardOutput, text.data(), text.size()); }
void Out(const char* text) { Out(Str(text)); }
void OutChar(uint8_t c) { DeviceWrite(devices.standardOutput, &c, 1); }

void OutLn(const Str& text) {
    Str line(text);
    // A line end always fits: the text is written first if it would not.
    if (line.size() > 253) {
        Out(text);
        line.Clear();
    }
    line += "\r\n";
    Out(line);
}

void OutLn(const char* text) { OutLn(Str(text)); }

void FlushOutput() { DeviceWrite(devices.standardOutput, nullptr, 0); }

void LocalOut(const Str& text) { DeviceWrite(devices.localOutput, text.data(), text.size()); }

// Reads one line from the standard input ("ReadLn"), without its line end.
// Before the session opens it comes from the local keyboard, echoed on the
// local screen (Backspace rubs out, extended keys are dropped); afterwards
// from the door input device, which ends the line at LF and drops CR.
Str InLine() {
    Str line;
    if (devices.standardInput.transfer == NoOperation) {
        for (;;) {
            uint8_t k = ConsoleReadKey();
            if (k == 0) {
                ConsoleReadKey();
                continue;
            }
            if (k == 13) {
                LocalOut("\r\n");
                return line;
            }
            if (k == 8) {
                if (!line.empty()) {
                    line.Truncate(line.size() - 1);
                    LocalOut("\b \b");
                }
                continue;
            }
            if (k >= 32) {
                line += k;
                LocalOut(Str::Char(k));
            }
        }
    }
    for (;;) {
        if (devices.standardInput.position >= devices.standardInput.count) {
            devices.standardInput.position = 0;
            devices.standardInput.count = 0;
            devices.standardInput.transfer(devices.standardInput);
            if (devices.standardInput.count == 0) return line;
        }
        uint8_t c = devices.standardInput.buffer[devices.standardInput.position++];
        if (c == '\n') return line;
        if (c != '\r') line += c;
    }
}
