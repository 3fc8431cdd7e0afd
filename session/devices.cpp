// The standard text devices, the write statements on them, and the one
// line reading with echo that the devices and the sysop's prompts share.
#include "session/devices.h"

#include <cstring>

#include "platform/console.h"
#include "platform/screen.h"
#include "text/control_chars.h"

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

// Reads one line typed on the keys `nextKey` gives, echoed through `echo`:
// Enter ends it (CR LF echoed), Backspace rubs out the last character, and
// with `escapeCancels` ESC ends it as the empty line. Extended keys (0 and
// a scan code) and the other control keys are dropped, characters past
// `maxLength` ignored, so that the echo always shows the line.
Str ReadEchoedLine(uint8_t (*nextKey)(), void (*echo)(const Str&), size_t maxLength, bool escapeCancels) {
    Str line;
    for (;;) {
        uint8_t key = nextKey();
        if (key == 0) {
            nextKey();
            continue;
        }
        if (key == kEnter || (escapeCancels && key == kEsc)) {
            echo("\r\n");
            return key == kEnter ? line : Str();
        }
        if (key == kBackspace) {
            if (!line.empty()) {
                line.Truncate(line.size() - 1);
                echo("\b \b");
            }
            continue;
        }
        if (key >= 32 && line.size() < maxLength) {
            line += key;
            echo(Str::Char(key));
        }
    }
}

// Reads one line from the standard input ("ReadLn"), without its line end.
// Before the session opens it comes from the local keyboard, echoed on the
// local screen (Backspace rubs out, extended keys are dropped); afterwards
// from the door input device, which ends the line at LF and drops CR.
Str InLine() {
    if (devices.standardInput.transfer == NoOperation)
        return ReadEchoedLine(ConsoleReadKey, LocalOut, Str::capacity, false);
    Str line;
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
