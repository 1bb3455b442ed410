/*
 * Maps tester message codes to answer time-out classes and program-log text, and gives the bus the
 * tester's line rules and request filters. Log lines take the code from byte 3 of a frame. Only
 * the autosend order has its data decoded, into the codes it turns on.
 */
#include "tester/TesterMessages.h"

#include <cstdio>

TTimeoutClass EepromFunctionTimeoutClass(char function) {
    switch (function) {
    case 'T':
        return TTimeoutClass::tcRam;
    case 'S':
        return TTimeoutClass::tcReadEeprom;
    default:
        return TTimeoutClass::tcWriteEeprom;
    }
}

const char* MsgLogLabel(uint8_t code) {
    switch (code) {
    case 0x10:
        return "Programmversionsnummer holen";
    case 0x11:
        return "Seriennummer abfragen";
    case 0x12:
        return "Stackgrößen abfragen";
    case 0x13:
        return "belegten Speicher abfragen";
    case 0x14:
        return "vorhandenen Speicher abfragen";
    case 0x20:
        return "akt. Datensatz lesen (1)";
    case 0x21:
        return "akt. Datensatz lesen (2)";
    case 0x22:
        return "akt. Datensatz lesen (3)";
    case 0x23:
        return "akt. Datensatz lesen (4)";
    case 0x24:
        return "akt. Datensatz lesen (5)";
    case 0x25:
        return "Speicherdump (8 Bytes)";
    case 0x30:
        return "Stacktiefen abrufen (1)";
    case 0x31:
        return "Grenzwerte abfragen (1)";
    case 0x32:
        return "Grenzwerte abfragen (2)";
    case 0x33:
        return "Anzahl der Datensätze im EEPROM";
    case 0x34:
        return "verschiedene Flags abfragen";
    case 0x35:
        return "ADC-Daten direkt abfragen";
    case 0x36:
        return "Portleitungen abfragen";
    case 0x37:
        return "Meßwerte abfragen (1)";
    case 0x38:
        return "Meßwerte abfragen (2)";
    case 0x39:
        return "Meßwert-Rohwerte abfragen";
    case 0x3A:
        return "Meßablaufflags abfragen";
    case 0x65:
        return "Seriennummer eintragen";
    case 0x66:
        return "verschiedene Einstellungen vorgeben";
    case 0x67:
        return "Autosend-Funktionen festlegen";
    case 0x70:
        return "EEPROM-Funktion auslösen";
    case 0x71:
        return "EEPROM lesen (8 Bytes)";
    default:
        return nullptr;
    }
}

namespace {

// Known codes print their number in upper case, unknown ones in lower case, as the
// log has always shown them.
std::string logLine(const char* direction, uint8_t code, const char* label) {
    char head[32];
    if (label) {
        // For example, "Sendung" with code 0x3A gives the head "Sendung $3A: ". The label is
        // appended outside the fixed buffer, so a long label is never cut off.
        std::snprintf(head, sizeof head, "%s $%2.2X: ", direction, code);
        return std::string(head) + label;
    }
    std::snprintf(head, sizeof head, "%s $%2.2x: unbekannt", direction, code);
    return head;
}

} // namespace

std::string SentMsgLogLine(const TProtok& Msg) {
    // Byte 3 of a frame is its Sub code, and these lines expect the frame to hold it.
    const uint8_t code = Msg[3];
    if (code != MsgSetAutosend)
        return logLine("Sendung", code, MsgLogLabel(code));
    // Data bytes 4 and 5 hold the mask with the low byte first: the bytes 0x9C, 0x07 give 0x079C.
    const unsigned mask = Msg[4] + 256u * Msg[5];
    if (mask == 0)
        return "Sendung $67: Autosend-Funktionen löschen";
    std::string line = "Sendung $67: Autosend-Funktionen festlegen:";
    // Only bits 0 to 10 are listed, which are codes $30 to $3A. With 0x079C the line ends in " $32
    // $33 $34 $37 $38 $39 $3A".
    for (unsigned k = 0; k <= 10; ++k) {
        if (mask & (1u << k)) {
            char item[8];
            std::snprintf(item, sizeof item, " $%2.2X", 0x30 + k);
            line += item;
        }
    }
    return line;
}

std::string ReceivedMsgLogLine(const TProtok& Msg) {
    const uint8_t code = Msg[3];
    return logLine("Empfang", code, MsgLogLabel(code));
}

bool RequestTesterMsg(TSynchroBus& bus, uint8_t Sub, const TMsgData& Data, uint32_t TimeoutMs,
                      TProtok& Answer) {
    return bus.RequestMsg(MsgIdPc, Sub, Data, ByteSet({MsgIdTester}), ByteSet({Sub}), TimeoutMs, Answer);
}

void ApplyTesterBusRules(TSynchroBus& bus) {
    TByteSet own;
    // All 16 bits are scanned here, while the log lists bits only up to 10. AutosendMask sets no
    // bit above 10, so both give $32, $33, $34, $37, $38, $39 and $3A.
    for (unsigned k = 0; k < 16; ++k)
        if (AutosendMask & (1u << k))
            own.set(0x30 + k);
    bus.SetUnsolicitedSubs(own);
    // These three codes, sent with the PC's Id, are the questions whose answer settles earlier
    // frames. How that works is up to the bus.
    bus.SetSettleQuestions(MsgIdPc, {MsgGetProgramVersion, MsgQuerySerialNumber, MsgQueryLimits1});
}
