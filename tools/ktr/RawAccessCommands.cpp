// ktr mem and ktr reg: the camera's memory and 32-bit registers, past its
// features. Addresses and values are hexadecimal, as register maps give them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "NumberText.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// One read is one buffer in the tool and one request to the camera.
constexpr uint64_t kMaxLength = 1 << 20;

// A bare "0x" is returned unchanged, and the "x" then makes the parsers refuse it.
std::string WithoutHexPrefix(const std::string& text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
}

// 1 to 16 hex digits, 0x may lead.
bool ParseHex(const std::string& text, uint64_t* value) {
  const std::string digits = WithoutHexPrefix(text);
  // Sixteen digits fill 64 bits; one more would push the top digit out of v unnoticed. Leading
  // zeros count towards the limit.
  if (digits.empty() || digits.size() > 16) return false;
  uint64_t v = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

// Hexadecimal even without the prefix: "20000" is address 131072.
uint64_t AddressArgument(const std::string& text) {
  uint64_t address = 0;
  if (!ParseHex(text, &address)) throw cUsageError("'" + text + "' is no hexadecimal address");
  return address;
}

// Pairs of hex digits, 0x may lead; ':', '-' and blanks between bytes are skipped.
std::vector<uint8_t> BytesArgument(const std::string& text) {
  // Separators go before the digits are paired, so "0a:1b-2c" and "0a1b2c" give the same three
  // bytes. Only a prefix at the very start is taken off.
  std::string digits;
  for (char c : WithoutHexPrefix(text))
    if (c != ':' && c != '-' && c != ' ') digits += c;
  std::vector<uint8_t> bytes;
  bool ok = !digits.empty() && digits.size() % 2 == 0;
  for (size_t i = 0; ok && i < digits.size(); i += 2) {
    const int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
    ok = hi >= 0 && lo >= 0;
    // A byte made from a bad digit is still pushed, but ok is false by then: the loop ends and the
    // throw below discards the list.
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  if (!ok) throw cUsageError("'" + text + "' is no string of hex bytes (pairs of hex digits, e.g. 0a1b2c)");
  if (bytes.size() > kMaxLength)
    throw cUsageError("at most " + std::to_string(kMaxLength) + " bytes are written at once");
  return bytes;
}

// Unlike addresses and values, a length is decimal unless it has the prefix: "10" is ten bytes,
// "0x10" sixteen. The prefix is detected by whether stripping changes the text.
uint64_t LengthArgument(const std::string& text) {
  uint64_t length = 0;
  const bool hex = WithoutHexPrefix(text) != text;
  if (!(hex ? ParseHex(text, &length) : ParseUnsigned(text, &length)) || length == 0 || length > kMaxLength)
    throw cUsageError("LEN needs a byte count from 1 to " + std::to_string(kMaxLength) + ", not '" + text + "'");
  return length;
}

std::string Bytes(uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The digits are a minimum, filled with zeros: 0x20000 at width 8 gives "0x00020000", and a longer
// value is shown in full.
std::string Hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// "0000000000020000  00 00 02 80 ...  |....|", 16 bytes a line, the
// addresses 8 digits wide unless the range goes beyond 32 bits.
void PrintDump(uint64_t address, const std::vector<uint8_t>& bytes) {
  // The first test looks at the last byte's address: 16 bytes at 0xfffffff0 end at 0xffffffff and
  // stay narrow, while 17 bytes go wide. The second catches a range that wraps past 64 bits, where
  // the last address looks small again.
  const bool wide = address + bytes.size() - 1 > 0xffffffffu || address + bytes.size() < address;
  for (size_t row = 0; row < bytes.size(); row += 16) {
    std::printf("%0*llx ", wide ? 16 : 8, static_cast<unsigned long long>(address + row));
    std::string text;
    // Runs through all 16 columns even in a short last row, where three blanks replace each
    // missing byte, so that the text column stays aligned.
    for (size_t i = row; i < row + 16; ++i) {
      if (i - row == 8) std::printf(" ");
      if (i < bytes.size()) {
        std::printf(" %02x", bytes[i]);
        // Anything outside printable ASCII becomes a dot, which keeps control bytes from reaching
        // the terminal.
        text += bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
      } else {
        std::printf("   ");
      }
    }
    std::printf("  |%s|\n", text.c_str());
  }
}

// Writes the address twice, as a number for programs and in hex for comparison with register maps.
void JsonAddress(cJsonWriter& json, uint64_t address) {
  json.Key("address");
  json.Unsigned(address);
  json.Field("addressHex", Hex(address, 8));
}

}  // namespace

int RunMemCommand(cCommandLine& line) {
  line.Declare({}, {});
  const auto& words = line.Positionals();
  // CAMERA, then one or more "read ADDR LEN" or "write ADDR HEX", run in order.
  struct cOperation {
    bool read = true;
    uint64_t address = 0;
    std::vector<uint8_t> bytes;  // read: the length asked for
    // Bytes the library reports as transferred, cut down to the size asked for.
    uint32_t done = 0;
  };
  const char* usage = "'mem' needs CAMERA, then read ADDR LEN or write ADDR HEX (one or more)";
  // CAMERA plus three words per operation: 4 and 7 words fit, 5 and 6 do not.
  if (words.size() < 4 || (words.size() - 1) % 3 != 0) throw cUsageError(usage);
  // Every operation is parsed before the camera is opened, so a typo in the last one leaves the
  // camera untouched.
  std::vector<cOperation> operations;
  for (size_t i = 1; i < words.size(); i += 3) {
    if (words[i] != "read" && words[i] != "write") throw cUsageError(usage);
    cOperation o;
    o.read = words[i] == "read";
    o.address = AddressArgument(words[i + 1]);
    // The parentheses make a zero-filled buffer of that length for a read; a write carries its
    // data here.
    o.bytes = o.read ? std::vector<uint8_t>(LengthArgument(words[i + 2])) : BytesArgument(words[i + 2]);
    operations.push_back(std::move(o));
  }
  RefuseEmptyCamera(words[0]);
  // A single write among the operations means the camera is not opened read-only, for the reads
  // too.
  const bool writes = std::any_of(operations.begin(), operations.end(), [](const cOperation& o) { return !o.read; });

  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(words[0], !writes);
  const KtrHandle h = camera.Handle();
  // Operations take effect one by one and nothing is undone: when the third fails, the first two
  // writes stay in the camera.
  for (auto& o : operations) {
    // Fits 32 bits because both argument parsers cap the size at kMaxLength.
    const uint32_t size = static_cast<uint32_t>(o.bytes.size());
    const std::string what = camera.Name() + (o.read ? ": reading " : ": writing ") + Bytes(size) + " at " +
                             Hex(o.address, 8);
    Check(o.read ? KtrMemoryRead(h, o.address, size, o.bytes.data(), &o.done)
                 : KtrMemoryWrite(h, o.address, size, o.bytes.data(), &o.done),
          what);
    // A larger count than asked for would make the resize below add bytes that were never read.
    o.done = std::min(o.done, size);
    // Drops the zeros of the buffer that no data replaced, so dump and JSON hold only what
    // arrived.
    if (o.read) o.bytes.resize(o.done);
    // JSON comes whole at the end, or not at all when an operation fails.
    if (!line.Json() && o.read) PrintDump(o.address, o.bytes);
    if (!line.Json() && !o.read)
      std::printf("%s: %s written at %s\n", camera.Name().c_str(), Bytes(o.done).c_str(), Hex(o.address, 8).c_str());
    // Thrown after the printing, so a read of 16 bytes that yields 12 shows those 12 before the
    // error.
    if (o.done < size) throw cToolError(what + ": only " + Bytes(o.done) + " done");
  }
  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    json.Key("operations");
    json.BeginArray();
    for (const auto& o : operations) {
      json.BeginObject();
      json.Field("operation", o.read ? "read" : "write");
      JsonAddress(json, o.address);
      json.Field(o.read ? "length" : "written", static_cast<int64_t>(o.done));
      if (o.read) json.Field("data", HexBytesText(o.bytes.data(), o.bytes.size()));
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  return kExitOk;
}

int RunRegCommand(cCommandLine& line) {
  line.Declare({}, {});
  const auto& words = line.Positionals();
  if (words.size() < 2) throw cUsageError("'reg' needs CAMERA and at least one ADDR or ADDR=VALUE");
  RefuseEmptyCamera(words[0]);

  struct cRegister {
    uint64_t address = 0;
    uint64_t value = 0;
    bool write = false;
  };
  // As in RunMemCommand, all words are checked before the camera is opened.
  std::vector<cRegister> registers;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    const size_t eq = word.find('=');
    cRegister r;
    // Without '=', find gives npos and substr takes the whole word.
    r.address = AddressArgument(word.substr(0, eq));
    if (eq != std::string::npos) {
      r.write = true;
      const std::string value = word.substr(eq + 1);
      // ParseHex allows 64 bits, hence the extra limit. An empty value, as in "100=", is refused
      // by ParseHex.
      if (!ParseHex(value, &r.value) || r.value > 0xffffffffu)
        throw cUsageError("'" + value + "' is no hexadecimal 32-bit register value (in '" + word + "')");
    }
    registers.push_back(r);
  }

  cLibrarySession session(line.Sim());
  const bool writes = std::any_of(registers.begin(), registers.end(), [](const cRegister& r) { return r.write; });
  cCamera camera = cCamera::Open(words[0], !writes);
  // Consecutive reads, or writes, go to the camera in one request each.
  size_t printed = 0;
  // Prints the registers not yet shown, up to the given index. The position is kept across calls,
  // so each finished request adds just its own lines.
  auto print = [&](size_t end) {
    if (line.Json()) return;
    for (; printed < end; ++printed) {
      const cRegister& r = registers[printed];
      std::printf("%s = %s%s\n", Hex(r.address, 8).c_str(), Hex(r.value, 8).c_str(), r.write ? " (written)" : "");
    }
  };
  // Each pass handles one run of the same direction. "100 104 200=1 100" becomes a read of two, a
  // write of one and a read of one, so the last read comes after the write.
  for (size_t first = 0; first < registers.size();) {
    size_t end = first;
    while (end < registers.size() && registers[end].write == registers[first].write) ++end;
    const uint32_t count = static_cast<uint32_t>(end - first);
    std::vector<uint64_t> addresses, values;
    for (size_t i = first; i < end; ++i) {
      addresses.push_back(registers[i].address);
      values.push_back(registers[i].value);
    }
    const bool write = registers[first].write;
    uint32_t done = 0;
    const KtrStatus status = write ? KtrRegistersWrite(camera.Handle(), count, addresses.data(), values.data(), &done)
                                   : KtrRegistersRead(camera.Handle(), count, addresses.data(), values.data(), &done);
    if (status == KtrStatusOk || status == KtrStatusIncomplete) {
      // On success the whole run counts as done, whatever count was reported.
      if (status == KtrStatusOk) done = count;
      for (size_t i = 0; i < done && i < count; ++i) registers[first + i].value = values[i] & 0xffffffffu;
      // What succeeded is shown before an incomplete request is turned into an error.
      print(first + std::min(done, count));
    }
    // The entry at index done is the first that failed: with 1 of 3 done, addresses[1] is named.
    // The comparison also keeps that index inside the list.
    if (status == KtrStatusIncomplete && done < count)
      throw cToolError(camera.Name() + ": register " + Hex(addresses[done], 8) + (write ? " not written" : " not read") +
                       " (" + std::to_string(done) + " of " + std::to_string(count) + " done)");
    std::string what = camera.Name() + (write ? ": writing register" : ": reading register") +
                       (count > 1 ? "s " : " ");
    // Any other failure is reported with every address of the request, since it is not known which
    // one caused it.
    for (size_t i = 0; i < count; ++i) what += (i ? ", " : "") + Hex(addresses[i], 8);
    Check(status, what);
    first = end;
  }
  // Reached only after every run went through, so JSON output has no partial list. Registers keep
  // their order from the command line, repeated ones included.
  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    json.Key("registers");
    json.BeginArray();
    for (const auto& r : registers) {
      json.BeginObject();
      JsonAddress(json, r.address);
      json.Key("value");
      json.Unsigned(r.value);
      json.Field("valueHex", Hex(r.value, 8));
      json.Field("written", r.write);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  return kExitOk;
}

}  // namespace ktrtool
