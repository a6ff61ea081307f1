/*
 * Holds the layout of the exchange record as data: a header table and five block tables whose rows
 * say which field is filled, by which rule and from which key. The filler walks a table from top
 * to bottom, so row order is part of the meaning: midpoints and verdicts depend on rows above
 * them, and a later row for the same field overwrites an earlier one. BlockSelected decides which
 * tables apply to a kind. The text and number helpers at the end serve the filler while it carries
 * out the rows.
 */
#include "exchange/ExchangeRecordRules.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "base/ClassicText.h"

namespace xmlrec {

namespace {

using Rules = std::vector<FieldRule>;

// These short builders fill FieldRule by position, so a change in the order of its members must be
// followed here and in the rows written out with braces. P takes a complete map key.
FieldRule P(int field, const char* key) { return {field, Rule::Plain, key}; }
// Takes a key without its prefix: the filler tries "GY_" first and then "F_", so
// "ALAPJARATI_CO_MAX" is looked up as "GY_ALAPJARATI_CO_MAX" and then as "F_ALAPJARATI_CO_MAX".
FieldRule L(int field, const char* ending) { return {field, Rule::Limit, ending}; }
// Also without prefix: the measurement set supplies "N_" or "G_", and set 0 leaves the field
// unfilled.
FieldRule M(int field, const char* ending) { return {field, Rule::Measured, ending}; }
// The group names the verdict that a failed check turns to "0", 'A' or 'B'; with 0 the result is
// recorded but counts in neither. The same check can belong to different groups in different
// blocks, as SZUB_EGYEB does.
FieldRule C(int field, const char* key, char group) { return {field, Rule::Check, key, group}; }
// A missing value counts as good under this rule. A status that should stay empty when nothing was
// recorded needs StatusEmptyKept through R instead, as field 250 has.
FieldRule S(int field, const char* ending) { return {field, Rule::Status, ending}; }
// For rules without a builder of their own. The key may be left out where the rule works from the
// kinds, the flags or the remarks.
FieldRule R(int field, Rule rule, const char* key = nullptr) { return {field, rule, key}; }
// a and b are field numbers, not keys, and their rows must stand above this one; otherwise the
// midpoint is taken from texts that are still empty.
FieldRule Mid(int field, int a, int b, Reading reading) { return {field, Rule::Midpoint, nullptr, 0, a, b, reading}; }

// Header rows do not depend on one another, so their order is free. One key may feed several
// fields: HAJTOANYAG_ID gives a digit in field 6 and a letter in field 53, and
// VIZSGALATI_NAPLOSZAM goes unchanged into fields 41 and 52. Field 30 has no row because NameSplit
// writes it together with field 29. The braced row for field 4 is the one that needs a second key.
const Rules kHeader = {
    P(1, "RENDSZAM"),
    R(2, Rule::YearCut, "GYARTASI_EV"),
    P(3, "ALVAZSZAM"),
    {4, Rule::EngineCode, "MOTORKOD", 0, 0, 0, Reading::Decimal, "MOTORSZAM"},
    P(5, "JARMUFAJTA"),
    R(6, Rule::FuelDigit, "HAJTOANYAG_ID"),
    P(7, "MOTOR_TELJESITMENY"),
    P(8, "GYARTMANY"),
    P(9, "TIPUS"),
    P(10, "KIVITEL"),
    P(11, "HENGERURTARTALOM"),
    P(12, "LEGNAGYOBB_OSSZES_TOMEG"),
    R(13, Rule::MonthCompact, "ELSO_FORG_HELYEZES"),
    P(14, "KORNYEZETVEDELMI_OSZTALY_KOD"),
    P(15, "GYARTO_KOD"),
    P(16, "TIPUS_KOD"),
    P(17, "KIVITEL_KEVEREKKEPZES_KOD"),
    P(18, "KM_ALLAS"),
    R(19, Rule::UsageFlag, "HASZNALAT_MODJA_ID"),
    P(20, "TULAJ_JOGI_SZEMELY"),
    P(21, "TULAJ_IRSZAM"),
    P(22, "TULAJ_VAROS"),
    P(23, "ZUZ_NEV"),
    P(24, "ZUZ_CIM_IRSZAM"),
    P(25, "ZUZ_CIM_TELEPULES"),
    P(26, "ZUZ_CIM_KOZTER"),
    P(27, "ZUZ_CIM_HAZSZAM"),
    P(28, "ZUZ_KOD"),
    R(29, Rule::NameSplit, "TANUSITVANYADO_NEV"),  // and field 30
    P(31, "TANUSITVANYADO_AZON"),
    P(33, "MUSZER_GYARTO"),
    P(34, "MUSZER_GYARISZAM"),
    P(35, "MUSZER_VERZIO"),
    R(36, Rule::ApprovalCut, "MUSZER_JOVAHAGYASI_SZAM"),
    P(37, "MUSZER_CRC"),
    R(38, Rule::DateCompact, "MUSZER_HITELESITES_ERVENYES"),
    P(39, "MUSZER_ALKALMAS"),
    R(40, Rule::SerialCut, "SORSZAM"),
    P(41, "VIZSGALATI_NAPLOSZAM"),
    R(42, Rule::DateCompact, "DATUM"),
    R(43, Rule::TimeCompact, "FELULVIZSG_KEZDET"),
    R(44, Rule::TimeCompact, "MERES_KEZDET"),
    R(45, Rule::TimeCompact, "FELULVIZSG_VEGE"),
    R(46, Rule::KindCode),
    P(47, "LEJART_IGLAP_SORSZAM"),
    P(48, "IGAZOLOLAP_SZAM"),
    R(49, Rule::StickerLetter, "PLAKETT_SZIN_ID"),
    R(50, Rule::DateCompact, "ERVENYESSEG_IDO"),
    R(51, Rule::AdminFlag),
    P(52, "VIZSGALATI_NAPLOSZAM"),
    R(53, Rule::FuelLetter, "HAJTOANYAG_ID"),
};

Rules Join(std::initializer_list<Rules> parts) {
  Rules all;
  // Appends the parts in the order given and keeps the order inside them, so a part with checks
  // must come before the verdicts that sum them up.
  for (const Rules& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The limits blocks 1 and 2 open with, in the fields from f on (f + 12 stays empty): engine
// temperature, ignition timing, dwell angle with its midpoint (read as dwell says), idle speed,
// idle CO with its midpoint, idle HC with the midpoint of CO and HC, raised idle speed and CO.
Rules IgnitionAndIdleLimits(int f, Reading dwell) {
  // With f = 57 the dwell limits are fields 61 and 62 and their midpoint 63; the CO limits 66 and
  // 67 give 68. Field 71 is then the midpoint of 68 and the HC limit in 70, a midpoint built on a
  // midpoint, so its row must stay below both. For a CO midpoint of 0.25 and an HC limit of 200 it
  // is 100.125, cut to 100. Field 69 is the gap. The last field is f + 19, 76 or 124, and the
  // blocks go on right after it.
  return {
      L(f, "MOTORHOMERSEKLET"),
      L(f + 1, "ALAPELOGYUJTAS_MIN"),
      L(f + 2, "ALAPELOGYUJTAS_MAX"),
      R(f + 3, Rule::ModeCode, "ALAPELOGYUJTAS_MERESI_MOD_KOD"),
      L(f + 4, "ZARASSZOG_MIN"),
      L(f + 5, "ZARASSZOG_MAX"),
      Mid(f + 6, f + 4, f + 5, dwell),
      L(f + 7, "ALAPJARATI_FORDULATSZAM_MIN"),
      L(f + 8, "ALAPJARATI_FORDULATSZAM_MAX"),
      L(f + 9, "ALAPJARATI_CO_MIN"),
      L(f + 10, "ALAPJARATI_CO_MAX"),
      Mid(f + 11, f + 9, f + 10, Reading::Decimal),
      L(f + 13, "ALAPJARATI_CH_MAX"),
      Mid(f + 14, f + 11, f + 13, Reading::DecimalTruncated),
      L(f + 15, "EMELT_URESJARATI_FORDULATSZAM_MIN"),
      L(f + 16, "EMELT_URESJARATI_FORDULATSZAM_MAX"),
      L(f + 17, "EMELT_URESJARATI_CO_MIN"),
      L(f + 18, "EMELT_URESJARATI_CO_MAX"),
      Mid(f + 19, f + 17, f + 18, Reading::Decimal),
  };
}

// The measured values blocks 1 and 2 share, in the fields from f on.
Rules IgnitionAndIdleMeasured(int f) {
  // Takes eight fields in a row: 93 to 100 in block 1 and 141 to 148 in block 2, where further
  // measured values follow from 149. No row here reads another, so unlike the limits their order
  // does not matter.
  return {
      M(f, "MOTORHOMERSEKLET"),
      M(f + 1, "ALAPELOGYUJTAS"),
      M(f + 2, "ZARASSZOG"),
      M(f + 3, "ALAPJARATI_FORDULATSZAM"),
      M(f + 4, "ALAPJARATI_CO"),
      M(f + 5, "ALAPJARATI_CH"),
      M(f + 6, "EMELT_URESJARATI_FORDULATSZAM"),
      M(f + 7, "EMELT_URESJARATI_CO"),
  };
}

// Engines without catalytic converter (kinds 1 and 13).
const Rules kBlock1 = Join({
    IgnitionAndIdleLimits(57, Reading::WholeTruncated),
    {
        P(77, "ADATBAZIS"),
        C(79, "SZUB_KIPUFOGO_TOMITETTSEG", 'B'),
        C(80, "SZUB_KIPUFOGO_VISSZAVEZETO", 'A'),
        C(81, "SZUB_LEGSZURO", 0),
        C(82, "SZUB_SZEKUNDER_LEVEGO_RENDSZER", 'A'),
        C(83, "SZUB_KARTERGAZ_VISSZAVEZETES", 'A'),
        C(84, "SZUB_EGYEB_ERZEKELOK", 'A'),
        C(85, "SZUB_OLAJSZIVARGAS", 'B'),
        C(86, "SZUB_HUTOVIZ", 'B'),
        C(87, "SZUB_LEGKONDICIONALO", 'B'),
        C(88, "SZUB_EGYEB", 'B'),
        R(91, Rule::VerdictA),
        R(92, Rule::VerdictB),
    },
    IgnitionAndIdleMeasured(93),
    {R(102, Rule::Remark)},
});

// Engines with catalytic converter (kind 2).
const Rules kBlock2 = Join({
    IgnitionAndIdleLimits(105, Reading::DecimalTruncated),
    {
        L(125, "LAMBDA_LEGVISZONY_MIN"),
        P(126, "ADATBAZIS"),
        C(127, "SZUB_KIPUFOGO_TOMITETTSEG", 'B'),
        C(128, "SZUB_KIPUFOGO_VISSZAVEZETO", 'A'),
        C(129, "SZUB_LEGSZURO", 0),
        C(130, "SZUB_SZEKUNDER_LEVEGO_RENDSZER", 'A'),
        C(131, "SZUB_KARTERGAZ_VISSZAVEZETES", 'A'),
        C(132, "SZUB_EGYEB_ERZEKELOK", 'B'),
        C(133, "SZUB_OLAJSZIVARGAS", 'B'),
        C(134, "SZUB_HUTOVIZ", 'B'),
        C(135, "SZUB_LEGKONDICIONALO", 'B'),
        C(136, "SZUB_EGYEB", 0),
        C(137, "SZUB_KATALIZATOR_SERTETLEN", 'A'),
        C(138, "SZUB_TUZ_SZUK_BEEPITVE", 0),
        R(139, Rule::VerdictA),
        R(140, Rule::VerdictB),
    },
    IgnitionAndIdleMeasured(141),
    {
        M(149, "EMELT_URESJARATI_CH"),
        M(150, "EMELT_URESJARATI_CO2"),
        M(151, "EMELT_URESJARATI_O2"),
        M(152, "LAMBDA_LEGVISZONY"),
        R(154, Rule::Remark),
    },
});

// Lambda-controlled engines (kind 3).
const Rules kBlock3 = {
    L(157, "MOTORHOMERSEKLET"),
    L(158, "ALAPELOGYUJTAS_MIN"),
    L(159, "ALAPELOGYUJTAS_MAX"),
    R(160, Rule::ModeCode, "ALAPELOGYUJTAS_MERESI_MOD_KOD"),
    L(161, "ALAPJARATI_FORDULATSZAM_MIN"),
    L(162, "ALAPJARATI_FORDULATSZAM_MAX"),
    L(163, "ALAPJARATI_CO_MIN"),
    L(164, "ALAPJARATI_CO_MAX"),
    Mid(165, 163, 164, Reading::Decimal),
    L(166, "EMELT_URESJARATI_FORDULATSZAM_MIN"),
    L(167, "EMELT_URESJARATI_FORDULATSZAM_MAX"),
    L(168, "EMELT_URESJARATI_CO_MIN"),
    L(169, "EMELT_URESJARATI_CO_MAX"),
    Mid(170, 168, 169, Reading::Decimal),
    L(171, "LAMBDA_LEGVISZONY_MIN"),
    L(172, "LAMBDA_LEGVISZONY_MAX"),
    L(173, "KONDICIONALASI_FORDULATSZAM_MIN"),
    L(174, "KONDICIONALASI_IDO_MIN"),
    P(175, "ADATBAZIS"),
    C(176, "SZUB_KIPUFOGO_TOMITETTSEG", 'B'),
    C(177, "SZUB_KIPUFOGO_VISSZAVEZETO", 'A'),
    C(178, "SZUB_LEGSZURO", 0),
    C(179, "SZUB_SZEKUNDER_LEVEGO_RENDSZER", 'A'),
    C(180, "SZUB_KARTERGAZ_VISSZAVEZETES", 'A'),
    C(181, "SZUB_EGYEB_ERZEKELOK", 'A'),
    C(182, "SZUB_OLAJSZIVARGAS", 'B'),
    C(183, "SZUB_HUTOVIZ", 'B'),
    C(184, "SZUB_LEGKONDICIONALO", 'B'),
    C(185, "SZUB_EGYEB", 'B'),
    C(186, "SZUB_KATALIZATOR_SERTETLEN", 'A'),
    C(187, "SZUB_LAMBDA_SZONDA", 'A'),
    C(188, "SZUB_MIL_LAMPA", 'A'),
    C(189, "SZUB_TUZ_SZUK_BEEPITVE", 'B'),
    R(190, Rule::VerdictA),
    R(191, Rule::VerdictB),
    M(192, "MOTORHOMERSEKLET"),
    M(193, "EMELT_URESJARATI_FORDULATSZAM"),
    M(194, "EMELT_URESJARATI_CO"),
    M(195, "EMELT_URESJARATI_CH"),
    M(196, "EMELT_URESJARATI_CO2"),
    M(197, "EMELT_URESJARATI_O2"),
    M(198, "LAMBDA_LEGVISZONY"),
    M(199, "ALAPJARATI_FORDULATSZAM"),
    M(200, "ALAPELOGYUJTAS"),
    M(201, "ALAPJARATI_CO"),
    M(203, "ALAPJARATI_LAMBDA"),
    R(205, Rule::Remark),
};

// OBD-checked engines (kind 4). Field 261 is written first from the port location and again
// by the remark; the conditioning speed limit comes before its time limit.
const Rules kBlock4 = {
    P(261, "DIAG_PORT_BEEPITESI_HELY"),
    L(210, "KONDICIONALASI_FORDULATSZAM_MIN"),
    L(209, "KONDICIONALASI_IDO_MIN"),
    L(211, "MOTORHOMERSEKLET"),
    L(212, "ALAPJARATI_FORDULATSZAM_MIN"),
    L(213, "ALAPJARATI_FORDULATSZAM_MAX"),
    L(214, "EMELT_URESJARATI_FORDULATSZAM_MIN"),
    L(215, "EMELT_URESJARATI_FORDULATSZAM_MAX"),
    L(216, "EMELT_URESJARATI_CO_MAX"),
    L(217, "LAMBDA_LEGVISZONY_MIN"),
    L(218, "LAMBDA_LEGVISZONY_MAX"),
    L(219, "TESZT_FORDULATSZAM_1_MIN"),
    L(220, "TESZT_FORDULATSZAM_1_MAX"),
    M(221, "LAMBDA_TIPUS"),
    L(222, "SZONDA_FESZ_UGRAS_1_MIN"),
    L(223, "SZAMITOTT_LAMBDA_1_MIN"),
    L(224, "SZAMITOTT_LAMBDA_1_MAX"),
    L(225, "JEL_SZONDA_ARAM_1_MIN"),
    L(226, "JEL_SZONDA_ARAM_1_MAX"),
    L(227, "SZONDA_FESZULTSEG_1_MIN"),
    L(228, "SZONDA_FESZULTSEG_1_MAX"),
    P(229, "ADATBAZIS"),
    C(231, "SZUB_KIPUFOGO_TOMITETTSEG", 0),
    C(232, "SZUB_KATALIZATOR_SERTETLEN", 'A'),
    C(233, "SZUB_KIPUFOGO_VISSZAVEZETO", 'A'),
    C(234, "SZUB_LEGSZURO", 0),
    C(235, "SZUB_SZEKUNDER_LEVEGO_RENDSZER", 'A'),
    C(236, "SZUB_KARTERGAZ_VISSZAVEZETES", 'A'),
    C(237, "SZUB_EGYEB_EMISSZIO", 'A'),
    C(238, "SZUB_OLAJSZIVARGAS", 'B'),
    C(239, "SZUB_HUTOVIZ", 'B'),
    C(240, "SZUB_LEGKONDICIONALO", 'B'),
    C(241, "SZUB_TUZ_SZUKITO_TANKSAPKA", 0),
    C(242, "SZUB_LAMBDA_SZONDAK", 'A'),
    C(243, "SZUB_OBD_CSATLAKOZO", 'A'),
    C(244, "SZUB_EGYEB_GYARI_BER", 'B'),
    C(245, "SZUB_MIL_LAMPA", 0),
    C(246, "SZUB_EGYEB", 'B'),
    R(247, Rule::VerdictA),
    R(248, Rule::VerdictB),
    S(249, "KOMMUNIKACIO_RENDBEN_ID"),
    R(250, Rule::StatusEmptyKept, "MOTORHOMERSEKLET_RENDBEN_ID"),
    S(251, "MOTORFORDULATSZAM_RENDBEN_ID"),
    M(252, "MOTORHOMERSEKLET"),
    M(253, "EMELT_URESJARATI_FORDULATSZAM"),
    M(254, "EMELT_URESJARATI_LAMBDA_OBD"),
    M(255, "EMELT_URESJARATI_CO"),
    M(256, "EMELT_URESJARATI_CH"),
    M(257, "EMELT_URESJARATI_CO2"),
    M(258, "EMELT_URESJARATI_O2"),
    M(259, "LAMBDA_LEGVISZONY"),
    M(260, "ALAPJARATI_FORDULATSZAM"),
    R(261, Rule::Remark),
    M(262, "OBD_VIZSGALHATO"),
    M(263, "OBD_VIZSGALT"),
    M(264, "TESZT_FORDULATSZAM_1"),
    M(265, "SZONDA_FESZ_UGRAS_1"),
    M(266, "SZAMITOTT_LAMBDA_1"),
    M(267, "JEL_SZONDA_ARAM_1"),
    M(268, "SZONDA_FESZULTSEG_1"),
    M(269, "TESZT_FORDULATSZAM_2"),
    M(270, "SZONDA_FESZ_UGRAS_2"),
    M(271, "SZAMITOTT_LAMBDA_2"),
    M(272, "JEL_SZONDA_ARAM_2"),
    M(273, "SZONDA_FESZULTSEG_2"),
    M(274, "TESZT_FORDULATSZAM_3"),
    M(275, "SZONDA_FESZ_UGRAS_3"),
    M(276, "SZAMITOTT_LAMBDA_3"),
    M(277, "JEL_SZONDA_ARAM_3"),
    M(278, "SZONDA_FESZULTSEG_3"),
    M(279, "TESZT_FORDULATSZAM_4"),
    M(280, "SZONDA_FESZ_UGRAS_4"),
    M(281, "SZAMITOTT_LAMBDA_4"),
    M(282, "JEL_SZONDA_ARAM_4"),
    M(283, "SZONDA_FESZULTSEG_4"),
    M(284, "HIBATAROLO_DB"),
    R(285, Rule::FaultCodes, "HIBATAROLO"),  // fields 285-294
    S(295, "MIL_LAMPA_STAT_ID"),
    S(296, "MIL_LAMPA_SZEMRE_ID"),
};

// Diesel smoke test (kind 5).
const Rules kBlock5 = {
    L(299, "MOTORHOMERSEKLET"),
    L(300, "ALAPJARAT_MIN"),
    L(301, "ALAPJARAT_MAX"),
    L(302, "LESZABALYOZAS_MIN"),
    L(303, "LESZABALYOZAS_MAX"),
    L(304, "FORDULATONTARTAS"),
    L(305, "MERESI_MODUSZ"),
    L(306, "SZONDA_MERET"),
    L(307, "FENYELNYELES_MIN"),
    L(308, "FENYELNYELES_MAX"),
    P(309, "FUSTOLES_SZERINTI_BESOROLAS_KOD"),
    L(310, "N_MAX_MERESI_IDO_MIN"),
    L(311, "GYORSITASOK_SZAMA_MIN"),
    L(312, "KONDICIONALASI_FORDULATSZAM_MIN"),
    P(314, "ADATBAZIS"),
    C(315, "SZUB_KIPUFOGO_TOMITETTSEG", 'B'),
    C(316, "SZUB_KIPUFOGO_VISSZAVEZETO", 'A'),
    C(317, "SZUB_LEGSZURO", 0),
    C(318, "SZUB_KARTERGAZ_VISSZAVEZETES", 'A'),
    C(319, "SZUB_EGYEB_ERZEKELOK", 'A'),
    C(320, "SZUB_TOLTESZABALYZO", 0),
    C(321, "SZUB_MIL_LAMPA", 'A'),
    C(322, "SZUB_OLAJSZIVARGAS", 'B'),
    C(323, "SZUB_HUTOVIZ", 'B'),
    C(324, "SZUB_LEGKONDICIONALO", 'B'),
    C(325, "SZUB_EGYEB", 'A'),
    R(326, Rule::VerdictA),
    R(327, Rule::VerdictB),
    M(328, "MOTORHOMERSEKLET"),
    M(329, "ALAPJARAT_0_MERES_ELOTT"),
    M(330, "LESZABALYOZAS_0_MERES_ELOTT"),
    M(331, "ALAPJARAT_0"),
    M(332, "LESZABALYOZAS_0"),
    M(333, "FENYELNYELES_0"),
    M(334, "GYORSITASI_IDO_0"),
    M(335, "ALAPJARAT_N2"),
    M(336, "LESZABALYOZAS_N2"),
    M(337, "FENYELNYELES_N2"),
    M(338, "GYORSITASI_IDO_N2"),
    M(339, "ALAPJARAT_N1"),
    M(340, "LESZABALYOZAS_N1"),
    M(341, "FENYELNYELES_N1"),
    M(342, "GYORSITASI_IDO_N1"),
    M(343, "ALAPJARAT_N"),
    M(344, "LESZABALYOZAS_N"),
    M(345, "FENYELNYELES_N"),
    M(346, "GYORSITASI_IDO_N"),
    M(347, "VEGREHAJTOTT_GYORSITASOK_SZAMA"),
    M(348, "JELLEMZO_FUSTOLES"),
    M(349, "MINOSITES_ALAPJA_KOD"),
    R(350, Rule::Remark),
};

}  // namespace

std::string KindId(int n) {
  // Room for 23 digits and the closing zero.
  char id[24];
  // KindId(13) is 21 zeros followed by "13". Ids are compared as whole texts, so the padding must
  // match the stored form exactly; "13" alone would equal nothing.
  std::snprintf(id, sizeof id, "%023d", n);
  return id;
}

bool IsAdministrativeKind(const std::string& kind) {
  // Kind 13 is in this list and also selects block 1, so such a record carries the flag "1"
  // together with a filled block. The other kinds here select no block by themselves: unless the
  // fuel class kind selects one, the filler gives them the code "8". Kinds 1 to 5 and 12, and an
  // empty kind, are not administrative.
  for (int n : {6, 7, 8, 9, 10, 11, 13, 14, 15, 16})
    if (kind == KindId(n)) return true;
  return false;
}

// Gives out the table itself, not a copy, and the reference stays good while the program runs. The
// table is built during static initialisation, so it must not be read from the initialiser of
// another source file's global.
const std::vector<FieldRule>& HeaderRules() { return kHeader; }

// block must be 1 to 5, as it is used directly as an index.
const std::vector<FieldRule>& BlockRules(int block) {
  // The position in this list is the block number less one, so the tables must stay in block
  // order. Pointers avoid copying them.
  static const Rules* const blocks[] = {&kBlock1, &kBlock2, &kBlock3, &kBlock4, &kBlock5};
  return *blocks[block - 1];
}

bool BlockSelected(int block, const std::string& mapKind, const std::string& fuelClassKind) {
  // A block's number is also the id of the kind that selects it. Either kind can select, so map
  // kind 13 with fuel class kind 2 selects blocks 1 and 2. An empty kind selects nothing, because
  // an id is at least 23 characters long.
  const std::string id = KindId(block);
  // Kind 13 shares block 1, but only as the map's own kind.
  return mapKind == id || (block == 1 && mapKind == KindId(13)) || fuelClassKind == id;
}

void ShortFieldDecimals(std::string& text) {
  // Commas are turned first so that a comma at the end is dropped too: "12," becomes "12." and
  // then "12".
  for (char& c : text)
    if (c == ',') c = '.';
  // Takes off one point at most, so "5.." keeps one, and a lone "." becomes empty. Zeros after the
  // point stay: "1,50" gives "1.50".
  if (!text.empty() && text.back() == '.') text.pop_back();
}

// The reading decides both how the texts are read and whether the result is cut. For "45.5" and
// "50.5", WholeTruncated reads 45 and 50 and gives 47 from 47.5; DecimalTruncated keeps the
// fractions and gives 48. For "0.5" and "3.5", Decimal gives 2 and would keep a fraction if there
// were one.
std::string MidpointText(const std::string& first, const std::string& second, Reading reading) {
  double a, b;
  if (reading == Reading::WholeTruncated) {
    // strtol stops at the first character that is not part of a whole number, so the fraction is
    // lost before the sum is made. An empty text, left by a missing limit, reads as 0.
    a = static_cast<double>(std::strtol(first.c_str(), nullptr, 10));
    b = static_cast<double>(std::strtol(second.c_str(), nullptr, 10));
  } else {
    a = classic::ReadDouble(first);
    b = classic::ReadDouble(second);
  }
  // Added as doubles, so two large whole numbers cannot overflow an integer on the way.
  double m = (a + b) * 0.5;
  if (reading != Reading::Decimal) {
    // Truncated to a 32-bit whole number; values beyond it are clamped, not converted.
    if (std::isnan(m)) m = 0;
    // NaN has to be replaced before this line: fmin ignores a NaN operand, so it would come out as
    // 2147483647. The clamp itself is needed because converting a double outside the 32-bit range
    // to int32_t is undefined.
    m = std::fmax(static_cast<double>(INT32_MIN), std::fmin(m, static_cast<double>(INT32_MAX)));
    // The conversion cuts toward zero, so 47.75 gives 47 and -2.5 gives -2. The result goes back
    // into a double so that one formatting call serves the cut and the uncut readings.
    m = static_cast<double>(static_cast<int32_t>(m));
  }
  // The filler passes this text through Write, where a narrow field applies the decimal rule and
  // the width cut again; a later midpoint reads the text from before that cut.
  return classic::General(m, 15);
}

}  // namespace xmlrec
