/*
 * Renders a RunRecord as the schema-1 JSON report and reads just enough of such a report back.
 * reportJson builds the text by concatenation, with a small helper per section (drive, settings,
 * each loop's fill and verify with file speeds and damage ranges, the estimate, an optional probe)
 * and jsonString escaping every text. readReportLeft relies on that fixed layout: it finds a field
 * by searching for its quoted name followed by a colon and a space, and undoes jsonString's
 * escapes, so the writer and the reader must change together.
 */
#include "diagnosis/report_json.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "messages/catalogue.h"

namespace {

const char* verdictName(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::pass: return "pass";
    case RunVerdict::unstable: return "unstable";
    case RunVerdict::fail: return "fail";
    case RunVerdict::error: return "error";
    default: return "stopped";
  }
}

}  // namespace

std::size_t utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  // C0 and C1 are left out because they only start overlong two-byte forms; F5 and above would
  // lead past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
  else return 0;
  // A sequence cut off by the end of the text counts as none.
  if (at + length > text.size()) return 0;
  // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  std::uint32_t point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  // Rejects overlong forms, points past U+10FFFF and surrogates; E0 80 80 decodes to 0, below
  // 0x800, so it gives 0.
  if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

std::string runErrorReason(const RunRecord& record) {
  // A reason given with the refusal wins; message id 0 means no catalogue text, so the empty
  // reason is returned as it is.
  if (!record.errorReason.empty() || record.errorMessage == 0) return record.errorReason;
  const char* text = messageText(Language::English, record.errorMessage);
  if (text == nullptr) return {};
  std::string reason = text;
  // Only the first %s is filled, with the name of the file that failed.
  const std::size_t slot = reason.find("%s");
  if (slot != std::string::npos) reason.replace(slot, 2, record.errorFile);
  // The start loses spaces and line breaks, and the end also loses exclamation marks, so the
  // reason fits one line; a text of only spaces and line breaks gives an empty string.
  const std::size_t first = reason.find_first_not_of(" \r\n");
  const std::size_t last = reason.find_last_not_of(" !\r\n");
  return first == std::string::npos || last < first ? std::string() : reason.substr(first, last - first + 1);
}

namespace {

std::string number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string whole(std::uint64_t value) { return std::to_string(value); }

std::string flag(bool value) { return value ? "true" : "false"; }

std::string optionalText(const std::optional<std::string>& text) {
  return text ? jsonString(*text) : "null";
}

// Milliseconds as seconds with three decimals: 1234 ms gives 1.234.
std::string seconds(std::uint32_t ms) { return number(ms / 1000.0, "%.3f"); }

std::string filesJson(const PassRecord& pass) {
  std::string out = "[";
  for (std::size_t i = 0; i < pass.files.size(); ++i) {
    const FileSpeed& file = pass.files[i];
    // The first element has no leading comma, and each element sits on its own line, indented
    // under its pass.
    out += i ? ",\n        " : "\n        ";
    out += "{\"index\": " + whole(file.index) + ", \"mib\": " + whole(file.mib) + ", \"seconds\": " +
           seconds(file.ms) + ", \"min_mib_per_s\": " + number(file.minSpeed, "%.2f") +
           ", \"avg_mib_per_s\": " + number(speedOf(file.mib, file.ms), "%.2f") +
           ", \"max_mib_per_s\": " + number(file.maxSpeed, "%.2f") + "}";
  }
  // An empty list stays on one line as [].
  return out + (pass.files.empty() ? "]" : "\n      ]");
}

std::string passHead(const PassRecord& pass) {
  // The rate leaves out missingMiB, which watchSkip counted in mib without any transfer time.
  return "{\n      \"mib\": " + whole(pass.mib) + ",\n      \"seconds\": " + seconds(pass.ms) +
         ",\n      \"mib_per_s\": " + number(speedOf(pass.mib - pass.missingMiB, pass.ms), "%.2f") +
         ",\n      \"complete\": " + flag(pass.complete) + ",\n      \"files\": " + filesJson(pass);
}

std::string fillJson(const PassRecord& pass) {
  // A pass that never ran is null. A fill pass adds its confirmed MiB and its sample-check fields
  // to the common head.
  if (!pass.ran) return "null";
  return passHead(pass) + ",\n      \"confirmed_mib\": " + whole(pass.confirmedMiB) +
         ",\n      \"stopped_by_sample\": " + flag(pass.stoppedBySample) +
         ",\n      \"sample_reads\": " + whole(pass.sampleReads) + "\n    }";
}

std::string rangeJson(const DamageRange& range) {
  std::string out = "{\"first\": " + whole(range.first) + ", \"last\": " + whole(range.last) +
                    ", \"class\": \"" + damageClassName(range.kind) + "\"";
  // bits appear only for bit-error ranges, and aliased_block and distance_mib only for aliased
  // ones; distance_mib is distanceBytes divided by kBlockBytes, with three decimals.
  if (range.kind == DamageClass::bitErrors) out += ", \"bits\": " + whole(range.bits);
  if (range.kind == DamageClass::aliased) {
    out += ", \"aliased_block\": " + whole(range.aliasedBlock) +
           ", \"distance_mib\": " + number(range.distanceBytes / static_cast<double>(kBlockBytes), "%.3f");
  }
  return out + "}";
}

std::string verifyJson(const PassRecord& pass) {
  if (!pass.ran) return "null";
  std::string out = passHead(pass) + ",\n      \"damaged_mib\": " + whole(pass.damagedMiB) +
                    ",\n      \"ranges_cut\": " + flag(pass.rangesCut) + ",\n      \"ranges\": [";
  for (std::size_t i = 0; i < pass.ranges.size(); ++i) {
    out += (i ? ",\n        " : "\n        ") + rangeJson(pass.ranges[i]);
  }
  out += pass.ranges.empty() ? "]" : "\n      ]";
  return out + "\n    }";
}

std::string estimateJson(const RunRecord& record) {
  const DamageEstimate* estimate = nullptr;
  for (const LoopRecord& loop : record.loops) {
    // The pointer is overwritten by each later loop, so the last loop whose verify measured an
    // estimate wins.
    if (loop.verify.ran && loop.verify.estimate.measured) estimate = &loop.verify.estimate;
  }
  // Without such a loop all three keys are still written, as null, so the object keeps one shape.
  if (!estimate) return "{\"good_mib\": null, \"real_mib\": null, \"positions\": null}";
  return "{\"good_mib\": " + whole(estimate->goodMiB) + ", \"real_mib\": " +
         (estimate->realMiB ? whole(*estimate->realMiB) : "null") + ", \"positions\": \"" +
         (estimate->fromDeviceMap ? "device" : "data_set") + "\"}";
}

std::string timeOrNull(const std::string& time) { return time.empty() ? "null" : jsonString(time); }

std::string countOrNull(const std::optional<std::uint64_t>& value) {
  return value ? std::to_string(*value) : "null";
}

std::string errorsJson(const ProbeErrorsSeen& errors) {
  return "{\"count\": " + std::to_string(errors.count) + ", \"first_mib\": " + std::to_string(errors.firstMiB) + "}";
}

// The probe's optional fields: present only where the disk failed requests
// or lost data, or no answer came behind a cache that reads keep alive.
std::string probeTroubleJson(const ProbeRecord& probe) {
  std::string out;
  if (probe.readErrors) out += ", \"read_errors\": " + errorsJson(*probe.readErrors);
  if (probe.writeErrors) out += ", \"write_errors\": " + errorsJson(*probe.writeErrors);
  // Each lost place is written as a [from, to] pair in MiB, and placesCut is written as
  // places_cut.
  if (probe.lost) {
    std::string places;
    for (const auto& [from, to] : probe.lost->placesMiB) {
      places += (places.empty() ? "[" : ", [") + std::to_string(from) + ", " + std::to_string(to) + "]";
    }
    out += ", \"lost_units\": {\"count\": " + std::to_string(probe.lost->count) +
           ", \"first_mib\": " + std::to_string(probe.lost->firstMiB) +
           ", \"last_mib\": " + std::to_string(probe.lost->lastMiB) + ", \"places_mib\": [" + places +
           "], \"places_cut\": " + (probe.lost->placesCut ? "true" : "false") + "}";
  }
  if (probe.goodBelowMiB) out += ", \"good_below_mib\": " + std::to_string(*probe.goodBelowMiB);
  return out;
}

std::string probeJson(const ProbeRecord& probe) {
  char seconds[32];
  // One decimal of the probe's seconds; this local buffer hides the seconds helper inside this
  // function.
  std::snprintf(seconds, sizeof seconds, "%.1f", probe.seconds);
  return "{\"verdict\": " + jsonString(probe.verdict) + ", \"claimed_mib\": " + std::to_string(probe.claimedMiB) +
         ", \"real_mib\": " + countOrNull(probe.realMiB) +
         ", \"kind\": " + (probe.kind ? jsonString(*probe.kind) : std::string("null")) +
         ", \"cache_mib\": " + countOrNull(probe.cacheMiB) + ", \"seconds\": " + seconds +
         ", \"written_mib\": " + std::to_string(probe.writtenMiB) + probeTroubleJson(probe) + "}";
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Quote and backslash get a backslash, and other printable ASCII passes through unchanged.
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else if (std::size_t length = byte >= 0x80 ? utf8Length(text, i) : 0; length != 0) {
      out.append(text, i, length);
      i += length;
      continue;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    }
    ++i;
  }
  return out + "\"";
}

namespace {

// The text after "name": in a report as reportJson lays it out, where each
// name is written once; empty when it is not there.
std::string_view valueOf(std::string_view json, std::string_view name) {
  // Built by appending: mingw's GCC 12 gives a false -Wrestrict for
  // "\"" + std::string(name).
  std::string key = "\"";
  // The key is the quoted name plus a colon and a space, as reportJson writes it. The first match
  // is taken: the top-level complete and started come before the loops' and the earlier run's keys
  // of the same name.
  key.append(name);
  key.append("\": ");
  const std::size_t at = json.find(key);
  return at == std::string_view::npos ? std::string_view() : json.substr(at + key.size());
}

// A string as jsonString writes it, read back; nothing when the text does
// not begin with one.
std::optional<std::string> stringAt(std::string_view text) {
  if (text.empty() || text[0] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    if (text[i] == 'u' && i + 4 < text.size()) {
      const std::string digits(text.substr(i + 1, 4));
      char* end = nullptr;
      const unsigned long point = std::strtoul(digits.c_str(), &end, 16);
      if (end != digits.c_str() + 4 || point > 0xFF) return std::nullopt;
      out += static_cast<char>(point);
      i += 4;
    } else {
      // Any other escaped character stands for itself, which covers \" and \\.
      out += text[i];
    }
  }
  // Text that ends before the closing quote is no string.
  return std::nullopt;
}

}  // namespace

std::optional<ReportLeft> readReportLeft(const std::string& json) {
  // The schema must start with 1 and the program name must be the one reportJson writes. A probe
  // key marks a probe's report, not a fill-and-verify run.
  if (valueOf(json, "schema").substr(0, 1) != "1" || stringAt(valueOf(json, "program")) != "korvel" ||
      !valueOf(json, "probe").empty()) {
    return std::nullopt;
  }
  const std::string_view complete = valueOf(json, "complete");
  // complete must be a literal true or false, so its first letter is enough to decide.
  if (complete.substr(0, 4) != "true" && complete.substr(0, 5) != "false") return std::nullopt;
  ReportLeft left;
  left.complete = complete[0] == 't';
  // A missing or null started gives an empty text, because null does not begin with a quote.
  left.started = stringAt(valueOf(json, "started")).value_or("");
  const std::optional<std::string> mountPoint = stringAt(valueOf(json, "mount_point"));
  const std::optional<std::string> device = stringAt(valueOf(json, "device"));
  // Mount point and device are needed to match the report to a drive; without either, the whole
  // read fails.
  if (!mountPoint || !device) return std::nullopt;
  left.mountPoint = *mountPoint;
  left.device = *device;
  return left;
}

std::string reportJson(const RunRecord& record) {
  const DriveFacts& drive = record.drive;
  // The drive letter as a one-character C string; a letter of 0 gives an empty string.
  const char letter[2] = {drive.letter, 0};
  std::string out = "{\n  \"schema\": 1,\n  \"program\": \"korvel\",\n  \"version\": " +
                    jsonString(record.version) + ",\n  \"complete\": " + flag(record.finished) +
                    ",\n  \"started\": " + timeOrNull(record.startedAt) +
                    ",\n  \"finished\": " + timeOrNull(record.finishedAt) +
                    ",\n  \"verdict\": \"" + verdictName(record.verdict) + "\",\n  \"error\": ";
  // The error object exists only for the error verdict; otherwise it is null.
  if (record.verdict == RunVerdict::error) {
    out += "{\"message\": " + whole(record.errorMessage) + ", \"file\": " + jsonString(record.errorFile) +
           ", \"reason\": " + jsonString(runErrorReason(record)) + "}";
  } else {
    out += "null";
  }
  out += ",\n  \"drive\": {\n    \"letter\": " + jsonString(letter) +
         ",\n    \"mount_point\": " + jsonString(drive.mountPoint) +
         ",\n    \"device\": " + jsonString(drive.device) +
         ",\n    \"file_system\": " + jsonString(drive.fileSystem) +
         ",\n    \"removable\": " + flag(drive.removable) +
         ",\n    \"vendor\": " + optionalText(drive.vendor) +
         ",\n    \"product\": " + optionalText(drive.product) +
         ",\n    \"revision\": " + optionalText(drive.revision) +
         ",\n    \"total_bytes\": " + number(drive.totalBytes, "%.0f") +
         ",\n    \"free_bytes\": " + number(drive.freeBytes, "%.0f") + "\n  }";
  const RunSettings& settings = record.settings;
  out += ",\n  \"settings\": {\"verify\": " + flag(settings.verifyAfterFill) +
         ", \"loops\": " + std::to_string(settings.loopCount) +
         ", \"continue_after_failure\": " + flag(settings.continueAfterFailure) +
         ", \"fail_fast\": " + flag(record.failFast) + "}";
  out += ",\n  \"loops\": [";
  for (std::size_t i = 0; i < record.loops.size(); ++i) {
    // Loops are numbered from 1 in the report.
    out += i ? ",\n  {\n    \"loop\": " : "\n  {\n    \"loop\": ";
    out += whole(i + 1) + ",\n    \"fill\": " + fillJson(record.loops[i].fill) +
           ",\n    \"verify\": " + verifyJson(record.loops[i].verify) + "\n  }";
  }
  out += record.loops.empty() ? "]" : "\n  ]";
  out += ",\n  \"estimate\": " + estimateJson(record);
  // probe, stopped_by and earlier_run_cut_short are written only when set, and readReportLeft
  // relies on probe being absent from fill runs.
  if (record.probe) out += ",\n  \"probe\": " + probeJson(*record.probe);
  if (!record.stopSignal.empty()) out += ",\n  \"stopped_by\": " + jsonString(record.stopSignal);
  if (record.earlierRunCutShort) {
    out += ",\n  \"earlier_run_cut_short\": {\"started\": " + timeOrNull(*record.earlierRunCutShort) + "}";
  }
  out += "\n}\n";
  return out;
}
