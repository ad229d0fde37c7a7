#!/usr/bin/env python3
"""Writes the DXF fixtures of the end-to-end groups classic, lwpolyline and cad_writers.

Group codes are right-justified in three columns (four-digit codes as they are), 16-bit
integer values in six columns and 32-bit ones in nine, as CAD programs write them.
Usage: make_rule_fixtures.py [E2E_CASES_DIR]   (default: tests/e2e/cases beside this tool)
"""
import sys
from pathlib import Path


def width(code):
    if 60 <= code <= 79 or code == 1070:
        return 6
    if 90 <= code <= 99:
        return 9
    return 0


class Dxf:
    def __init__(self):
        self.parts = []

    def g(self, code, value):
        self.parts.append("%3d\n%s\n" % (code, str(value).rjust(width(code))))
        return self

    def line(self, raw):
        self.parts.append(raw + "\n")
        return self

    def begin(self):
        return self.g(0, "SECTION").g(2, "ENTITIES")

    def end(self):
        return self.g(0, "ENDSEC").g(0, "EOF")

    def vertex(self, layer, x, y, extra=()):
        self.g(0, "VERTEX").g(8, layer)
        for c, v in extra:
            self.g(c, v)
        return self.g(10, x).g(20, y).g(30, "0.0")

    def polyline(self, layer, flag, points, header_extra=()):
        self.g(0, "POLYLINE").g(8, layer).g(66, 1).g(10, "0.0").g(20, "0.0").g(30, "0.0").g(70, flag)
        for c, v in header_extra:
            self.g(c, v)
        for x, y in points:
            self.vertex(layer, x, y)
        return self.g(0, "SEQEND").g(8, layer)

    def lw(self, layer, flag, points, handle="2A"):
        self.g(0, "LWPOLYLINE").g(5, handle).g(330, "1F").g(100, "AcDbEntity").g(8, layer)
        self.g(100, "AcDbPolyline").g(90, len(points)).g(70, flag).g(43, "0.0")
        for x, y in points:
            self.g(10, x).g(20, y)
        return self

    def text(self):
        return "".join(self.parts)


THREE = [("0.0", "0.0"), ("10.0", "0.0"), ("10.0", "5.0")]
RECT = [("0.0", "0.0"), ("10.0", "0.0"), ("10.0", "5.0"), ("0.0", "5.0")]
DOOR = [("2.5", "0.0"), ("3.5", "0.0"), ("3.5", "0.2"), ("2.5", "0.2")]
HYPERLINK = [(1001, "PE_URL"), (1000, "door-a.pdf"), (1002, "{"), (1000, "Door A"), (1002, "}")]


def classic():
    f = {}
    f["plain.dxf"] = Dxf().begin().polyline("Wall Outline", 1, THREE).end()
    f["layer0.dxf"] = Dxf().begin().polyline("0", 1, THREE).polyline("0", 1, [("1.0", "1.0")]).end()
    d = Dxf().begin().g(0, "POLYLINE").g(8, "Walls").g(66, 1).g(70, 1)
    d.vertex("Walls", "0", "0").vertex("Walls", "10", "0", [(6, "BYBLOCK")])
    d.vertex("Walls", "10", "5").vertex("Walls", "0", "5").g(0, "SEQEND").g(8, "Walls").end()
    f["skipped_vertex.dxf"] = d
    d = Dxf().begin().g(0, "POLYLINE").g(8, "Walls").g(66, 1).g(70, 1)
    d.vertex("Walls", "0", "0").vertex("Walls", "10", "0", [(6, "seqline")])
    d.vertex("Walls", "10", "5").vertex("Walls", "0", "5").g(0, "SEQEND").end()
    f["seq_skip.dxf"] = d
    f["flag0.dxf"] = Dxf().begin().polyline("Pipes", 0, THREE).end()
    f["flag16.dxf"] = Dxf().begin().polyline("Pipes", 16, THREE).end()
    f["xdata_name.dxf"] = Dxf().begin().polyline("Walls", 1, THREE, HYPERLINK).end()
    f["xdata_name_flag0.dxf"] = Dxf().begin().polyline("Walls", 0, THREE, HYPERLINK).end()
    d = Dxf().begin().g(0, "POLYLINE").g(8, "Walls").g(66, 1).g(70, 1)
    d.vertex("Walls", "0.0", "0.0").vertex("Walls", "10.0", "0.0", [(62, 10)]).vertex("Walls", "10.0", "5.0")
    f["colour10.dxf"] = d.g(0, "SEQEND").end()
    d = Dxf().begin().g(0, "POLYLINE").g(5, "2A").g(330, "1F").g(100, "AcDbEntity").g(8, "Walls")
    d.g(100, "AcDb2dPolyline").g(66, 1).g(70, 1)
    for x, y in THREE:
        d.g(0, "VERTEX").g(5, "2B").g(330, "2A").g(100, "AcDbEntity").g(8, "Walls")
        d.g(100, "AcDbVertex").g(100, "AcDb2dVertex").g(10, x).g(20, y).g(30, "0.0")
    f["subclass.dxf"] = d.g(0, "SEQEND").end()
    d = Dxf().begin().g(0, "POLYLINE").g(8, "Walls").g(66, 1).g(70, 1)
    for x, y in THREE:
        d.vertex("Doors", x, y)
    f["vertex_layer.dxf"] = d.g(0, "SEQEND").g(8, "Walls").end()
    f["letter_case.dxf"] = Dxf().begin().polyline("Walls", 1, THREE).polyline("WALLS", 1, [("20", "0")]).end()
    f["number_forms.dxf"] = Dxf().begin().polyline("N", 1, [("5", "-0.0"), ("1e3", "-0")]).end()
    f["blank_name.dxf"] = Dxf().begin().polyline("Walls", 1, THREE, [(1001, "PE_URL"), (1002, "{"),
                                                                     (1000, "  "), (1002, "}")]).end()
    d = Dxf()
    for raw in ["0", "SECTION", "2", "ENTITIES", "0", "POLYLINE", "8", "Walls", "70", "1", "0", "VERTEX",
                "8", "Walls", "10", "1.0", "20", "2.0", "0", "SEQEND", "0", "ENDSEC", "0", "EOF"]:
        d.line(raw)
    f["unindented.dxf"] = d
    d = Dxf().begin().polyline("A", 1, [("1", "2")])
    f["no_seqend.dxf"] = d.g(0, "POLYLINE").g(8, "B").g(70, 1).vertex("B", "3", "4").end()
    d = Dxf().begin().g(0, "POLYLINE").g(8, "A").g(70, 1)
    d.g(0, "VERTEX").g(8, "A").g(10, "1.5").g(30, "0.0").vertex("A", "3", "4")
    f["no_20_then_vertex.dxf"] = d.g(0, "SEQEND").end()
    d = Dxf().begin().g(0, "POLYLINE").g(8, "A").g(70, 1).vertex("A", "1", "2")
    f["no_20_last.dxf"] = d.g(0, "VERTEX").g(8, "A").g(10, "3").g(30, "0.0").g(0, "SEQEND").end()
    return f


def lwpolyline():
    f = {}
    f["two_layers.dxf"] = Dxf().begin().lw("Walls", 1, RECT).lw("Door Frames", 1, DOOR).end()
    d = Dxf().begin().lw("Walls", 1, RECT)
    for c, v in HYPERLINK:
        d.g(c, v)
    f["hyperlink_case.dxf"] = d.lw("WALLS", 1, DOOR).lw("walls", 1, [("20.0", "0.0"), ("25.0", "0.0"),
                                                                     ("25.0", "4.0")]).end()
    f["layer0.dxf"] = Dxf().begin().lw("0", 1, RECT).lw("0", 1, DOOR).end()
    f["open_then_closed.dxf"] = Dxf().begin().lw("Fence", 0, [("0.0", "0.0"), ("50.0", "0.0"),
                                                              ("50.0", "30.0")]).lw("Walls", 1, RECT).end()
    d = Dxf().begin().lw("Rooms", 1, DOOR).g(1001, "MYAPP").g(1002, "{").g(1000, "Kitchen").g(1002, "}")
    f["other_app_name.dxf"] = d.end()
    d = Dxf().begin().lw("Arcs", 1, [("0.0", "0.0")]).g(42, "0.5")
    f["bulge.dxf"] = d.g(10, "10.0").g(20, "0.0").g(10, "10.0").g(20, "5.0").end()
    f["integers.dxf"] = Dxf().begin().lw("Pipe", 1, [("5", "-3"), ("12", "4")]).end()
    f["one_vertex.dxf"] = Dxf().begin().lw("0", 1, [("1.0", "1.0")]).lw("Post", 1, [("1.0", "1.0")]) \
        .lw("0", 1, DOOR).end()
    d = Dxf().begin().lw("V", 1, [("0.0", "0.0"), ("10.0", "0.0")]).g(91, 0).g(10, "10.0").g(20, "5.0")
    f["zero_value_cut.dxf"] = d.lw("W", 1, DOOR).end()
    d = Dxf().begin().lw("E", 1, [("0.0", "0.0"), ("1.0", "1.0")]).g(40, "0.5").g(41, "0.5")
    f["widths_extrusion.dxf"] = d.g(210, "0.0").g(220, "0.0").g(230, "1.0").end()
    d = Dxf().begin().lw("H", 1, [("0.0", "0.0"), ("1.0", "1.0")]).g(1001, "MYAPP").g(1005, "1F")
    f["handle_word.dxf"] = d.end()
    d = Dxf().begin().lw("H", 1, [("0.0", "0.0"), ("1.0", "1.0")]).g(1001, "MYAPP").g(1005, "2E")
    f["handle_float.dxf"] = d.g(10, "5.0").g(20, "1.0").end()
    d = Dxf().begin().lw("0", 1, [("0.0", "0.0"), ("1.0", "1.0")]).g(1001, "PE_URL")
    f["windows_path.dxf"] = d.g(1000, "C:\\docs\\door.pdf").end()
    d = Dxf().begin().lw("Walls", 1, [("0.0", "0.0"), ("1.0", "1.0")]).g(1001, "pe_url")
    f["blank_name_cut.dxf"] = d.g(1000, "C:\\docs\\door.pdf").g(1002, "{").g(1000, "  ").g(1002, "}").end()
    d = Dxf().begin().lw("A", 129, RECT).lw("B", 1, DOOR).end()
    f["flag129.dxf"] = d
    d = Dxf().begin().g(0, "LWPOLYLINE").g(8, "A").g(90, 2).g(70, 1)
    d.g(10, "1.0").g(20, "2.0").g(10, "3.0").g(20, "4.0")
    f["no_width.dxf"] = d.lw("B", 1, [("5.0", "6.0"), ("7.0", "8.0")]).end()
    d = Dxf().begin().g(0, "POLYLINE").g(8, "Classic").g(70, 1).vertex("Classic", "1", "2").g(0, "SEQEND")
    f["mixed.dxf"] = d.lw("Walls", 1, RECT).end()
    return f


def cad_writers():
    f = {}
    # A release-12 drawing: header, layer table, a block holding a polyline, then the entities
    # with other kinds of entity between the polylines.
    d = Dxf().g(0, "SECTION").g(2, "HEADER").g(9, "$ACADVER").g(1, "AC1009").g(9, "$INSBASE")
    d.g(10, "0.0").g(20, "0.0").g(30, "0.0").g(9, "$EXTMIN").g(10, "0.0").g(20, "0.0").g(0, "ENDSEC")
    d.g(0, "SECTION").g(2, "TABLES").g(0, "TABLE").g(2, "LAYER").g(70, 3)
    for name in ("0", "WALLS", "Room Outlines"):
        d.g(0, "LAYER").g(2, name).g(70, 0).g(62, 7).g(6, "CONTINUOUS")
    d.g(0, "ENDTAB").g(0, "ENDSEC")
    d.g(0, "SECTION").g(2, "BLOCKS").g(0, "BLOCK").g(8, "0").g(2, "DOOR").g(70, 0)
    d.g(10, "0.0").g(20, "0.0").g(30, "0.0").g(3, "DOOR")
    d.polyline("0", 1, [("0.0", "0.0"), ("0.9", "0.0")]).g(0, "ENDBLK").g(8, "0").g(0, "ENDSEC")
    d.begin().g(0, "LINE").g(8, "0").g(10, "0.0").g(20, "0.0").g(30, "0.0").g(11, "5.0").g(21, "5.0")
    d.g(31, "0.0")
    d.polyline("WALLS", 1, RECT)
    d.g(0, "TEXT").g(8, "0").g(10, "1.0").g(20, "1.0").g(30, "0.0").g(40, "0.25").g(1, "Kitchen")
    d.g(0, "INSERT").g(8, "0").g(2, "DOOR").g(10, "2.0").g(20, "0.0").g(30, "0.0")
    d.polyline("Room Outlines", 1, [("1.0", "1.0"), ("4.0", "1.0"), ("4.0", "4.0")])
    d.polyline("0", 1, [("7.5", "2.5"), ("8.5", "2.5")])
    d.g(0, "CIRCLE").g(8, "WALLS").g(10, "3.0").g(20, "3.0").g(30, "0.0").g(40, "1.0")
    f["r12_plan.dxf"] = d.end()
    f["r12_plan_crlf.dxf"] = Dxf().line(d.text().replace("\n", "\r\n")[:-1])
    # A release-2000 drawing: handles, owner handles, subclass markers, an application table,
    # a block with an LWPOLYLINE before the entities, extended data on one polyline.
    d = Dxf().g(0, "SECTION").g(2, "HEADER").g(9, "$ACADVER").g(1, "AC1015").g(9, "$HANDSEED")
    d.g(5, "FFFF").g(0, "ENDSEC").g(0, "SECTION").g(2, "CLASSES").g(0, "ENDSEC")
    d.g(0, "SECTION").g(2, "TABLES").g(0, "TABLE").g(2, "APPID").g(5, "9").g(330, "0")
    d.g(100, "AcDbSymbolTable").g(70, 2)
    for h, name in (("12", "ACAD"), ("13", "PE_URL")):
        d.g(0, "APPID").g(5, h).g(330, "9").g(100, "AcDbSymbolTableRecord").g(100, "AcDbRegAppTableRecord")
        d.g(2, name).g(70, 0)
    d.g(0, "ENDTAB").g(0, "ENDSEC")
    d.g(0, "SECTION").g(2, "BLOCKS").g(0, "BLOCK").g(5, "20").g(330, "1F").g(100, "AcDbEntity").g(8, "0")
    d.g(100, "AcDbBlockBegin").g(2, "*Model_Space").g(70, 0).g(10, "0.0").g(20, "0.0").g(30, "0.0")
    d.g(3, "*Model_Space").g(1, "").g(0, "ENDBLK").g(5, "21").g(330, "1F").g(100, "AcDbEntity").g(8, "0")
    d.g(100, "AcDbBlockEnd")
    d.g(0, "BLOCK").g(5, "30").g(330, "2F").g(100, "AcDbEntity").g(8, "0").g(100, "AcDbBlockBegin")
    d.g(2, "FRAME").g(70, 0).g(10, "0.0").g(20, "0.0").g(30, "0.0").g(3, "FRAME").g(1, "")
    d.lw("0", 1, [("0.0", "0.0"), ("1.0", "0.0"), ("1.0", "1.0")], handle="31")
    d.g(0, "ENDBLK").g(5, "32").g(330, "2F").g(100, "AcDbEntity").g(8, "0").g(100, "AcDbBlockEnd")
    d.g(0, "ENDSEC")
    d.begin()
    d.lw("Walls", 1, RECT, handle="40")
    for c, v in HYPERLINK:
        d.g(c, v)
    d.g(0, "LINE").g(5, "41").g(330, "1F").g(100, "AcDbEntity").g(8, "0").g(100, "AcDbLine")
    d.g(10, "0.0").g(20, "0.0").g(30, "0.0").g(11, "1.0").g(21, "1.0").g(31, "0.0")
    d.lw("Door Frames", 1, DOOR, handle="42")
    d.lw("0", 1, [("12", "0"), ("15", "0"), ("15", "3")], handle="43")
    d.g(0, "ENDSEC").g(0, "SECTION").g(2, "OBJECTS").g(0, "DICTIONARY").g(5, "C").g(330, "0")
    d.g(100, "AcDbDictionary").g(281, 1).g(0, "ENDSEC").g(0, "EOF")
    f["r2000_plan.dxf"] = d
    return f


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "tests/e2e/cases"
    for group, make in (("classic", classic), ("lwpolyline", lwpolyline), ("cad_writers", cad_writers)):
        out = root / group
        out.mkdir(parents=True, exist_ok=True)
        for name, d in make().items():
            (out / name).write_bytes(d.text().encode("utf-8"))


if __name__ == "__main__":
    main()
