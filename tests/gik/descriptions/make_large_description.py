#!/usr/bin/env python3
"""Writes the large test description: a GigE Vision camera of the size the
big descriptions in the field have (about 2700 nodes), built the way they
are built: every feature behind its register, capability bits that decide
which features and enumeration entries exist, availability and lock
conditions in swiss knives, converters for physical units, selectors over
indexed register blocks, one port per chunk and per event.

The output depends on nothing but this script: tests count its nodes and
features, and benchmarks compare runs on it.

usage: make_large_description.py OUTPUT
"""
import sys

FEATURES_PER_CATEGORY = 43
VENDOR_BASE = 0x10000
CAPABILITY_BASE = 0x8000

out = []
nodes = []  # (category, feature name) in the order they are offered
address = [VENDOR_BASE]
capability = [0]  # next capability bit, 32 per register


def emit(text):
    out.append(text)


def next_address(size=4):
    value = address[0]
    address[0] += size
    return value


def int_reg(name, addr, access="RW", length=4, extra="", sign="Unsigned"):
    emit(f'    <IntReg Name="{name}">\n'
         f'      <Address>0x{addr:X}</Address>\n'
         f'      <Length>{length}</Length>\n'
         f'      <AccessMode>{access}</AccessMode>\n'
         f'      <pPort>Device</pPort>\n{extra}'
         f'      <Sign>{sign}</Sign>\n'
         f'      <Endianess>BigEndian</Endianess>\n'
         f'    </IntReg>')


def capability_bit(name):
    """A read-only bit that says whether something is implemented."""
    bit = capability[0]
    capability[0] += 1
    reg = CAPABILITY_BASE + (bit // 32) * 4
    emit(f'    <MaskedIntReg Name="{name}">\n'
         f'      <Address>0x{reg:X}</Address>\n'
         f'      <Length>4</Length>\n'
         f'      <AccessMode>RO</AccessMode>\n'
         f'      <pPort>Device</pPort>\n'
         f'      <Bit>{bit % 32}</Bit>\n'
         f'      <Sign>Unsigned</Sign>\n'
         f'      <Endianess>BigEndian</Endianess>\n'
         f'    </MaskedIntReg>')
    return name


def common(tooltip, visibility):
    return (f'      <ToolTip>{tooltip}</ToolTip>\n'
            f'      <Description>{tooltip} Kept by the camera across resets.</Description>\n'
            f'      <Visibility>{visibility}</Visibility>\n')


VISIBILITY = ["Beginner", "Expert", "Guru", "Expert", "Beginner", "Invisible"]


def integer_feature(cat, name, i):
    reg = f"{name}_Reg"
    cap = capability_bit(f"{name}_Implemented")
    emit(f'    <IntSwissKnife Name="{name}_Max">\n'
         f'      <pVariable Name="LIMIT">{name}_Limit</pVariable>\n'
         f'      <pVariable Name="OTHER">{reg}</pVariable>\n'
         f'      <Formula>(LIMIT &gt; 0) ? LIMIT : 0xFFFF</Formula>\n'
         f'    </IntSwissKnife>')
    int_reg(f"{name}_Limit", next_address(), "RO")
    emit(f'    <Integer Name="{name}" NameSpace="Custom">\n'
         + common(f"Vendor setting {name}.", VISIBILITY[i % 6]) +
         f'      <pIsImplemented>{cap}</pIsImplemented>\n'
         f'      <pIsLocked>TLParamsLocked</pIsLocked>\n'
         f'      <pValue>{reg}</pValue>\n'
         f'      <Min>0</Min>\n'
         f'      <pMax>{name}_Max</pMax>\n'
         f'      <Inc>{1 << (i % 4)}</Inc>\n'
         f'      <Representation>{"HexNumber" if i % 7 == 0 else "Linear"}</Representation>\n'
         f'    </Integer>')
    int_reg(reg, next_address(), "RW",
            extra='      <Cachable>WriteThrough</Cachable>\n')
    nodes.append((cat, name))


def float_feature(cat, name, i):
    raw = f"{name}_Raw"
    cap = capability_bit(f"{name}_Implemented")
    emit(f'    <Converter Name="{name}" NameSpace="Custom">\n'
         + common(f"Physical value of {name}.", VISIBILITY[(i + 1) % 6]) +
         f'      <pIsImplemented>{cap}</pIsImplemented>\n'
         f'      <pVariable Name="SCALE">{name}_Scale</pVariable>\n'
         f'      <FormulaTo>ROUND(FROM / SCALE)</FormulaTo>\n'
         f'      <FormulaFrom>TO * SCALE</FormulaFrom>\n'
         f'      <pValue>{raw}</pValue>\n'
         f'      <Unit>{["us", "dB", "%", "Hz"][i % 4]}</Unit>\n'
         f'      <Representation>{"Logarithmic" if i % 5 == 0 else "Linear"}</Representation>\n'
         f'      <Slope>Increasing</Slope>\n'
         f'    </Converter>')
    emit(f'    <Float Name="{name}_Scale">\n'
         f'      <Value>{0.5 + (i % 8) * 0.25}</Value>\n'
         f'    </Float>')
    emit(f'    <IntConverter Name="{name}_RawCounts">\n'
         f'      <FormulaTo>FROM * 2</FormulaTo>\n'
         f'      <FormulaFrom>TO / 2</FormulaFrom>\n'
         f'      <pValue>{raw}</pValue>\n'
         f'    </IntConverter>')
    int_reg(raw, next_address(), "RW")
    nodes.append((cat, name))


def enum_feature(cat, name, i, entries):
    reg = f"{name}_Reg"
    entry_xml = []
    for e in range(entries):
        cap = capability_bit(f"{name}_Entry{e}_Implemented")
        entry_xml.append(
            f'      <EnumEntry Name="Mode{e}" NameSpace="Custom">\n'
            f'        <ToolTip>Mode {e} of {name}.</ToolTip>\n'
            f'        <pIsImplemented>{cap}</pIsImplemented>\n'
            f'        <Value>{e}</Value>\n'
            f'      </EnumEntry>')
    emit(f'    <Enumeration Name="{name}" NameSpace="Custom">\n'
         + common(f"Operating mode {name}.", VISIBILITY[(i + 2) % 6]) +
         f'      <pIsLocked>TLParamsLocked</pIsLocked>\n'
         + "\n".join(entry_xml) + "\n"
         f'      <pValue>{reg}</pValue>\n'
         f'    </Enumeration>')
    int_reg(reg, next_address(), "RW")
    nodes.append((cat, name))


def boolean_feature(cat, name, i):
    reg = f"{name}_Reg"
    addr = next_address()
    emit(f'    <Boolean Name="{name}" NameSpace="Custom">\n'
         + common(f"Switches {name} on.", VISIBILITY[(i + 3) % 6]) +
         f'      <pIsAvailable>{name}_Available</pIsAvailable>\n'
         f'      <pValue>{reg}</pValue>\n'
         f'      <OnValue>1</OnValue>\n'
         f'      <OffValue>0</OffValue>\n'
         f'    </Boolean>')
    emit(f'    <IntSwissKnife Name="{name}_Available">\n'
         f'      <pVariable Name="MODE">AcquisitionModeReg</pVariable>\n'
         f'      <Formula>MODE &lt;&gt; {i % 3 + 3}</Formula>\n'
         f'    </IntSwissKnife>')
    emit(f'    <MaskedIntReg Name="{reg}">\n'
         f'      <Address>0x{addr:X}</Address>\n'
         f'      <Length>4</Length>\n'
         f'      <AccessMode>RW</AccessMode>\n'
         f'      <pPort>Device</pPort>\n'
         f'      <Bit>31</Bit>\n'
         f'      <Sign>Unsigned</Sign>\n'
         f'      <Endianess>BigEndian</Endianess>\n'
         f'    </MaskedIntReg>')
    nodes.append((cat, name))


def command_feature(cat, name, i):
    reg = f"{name}_Reg"
    emit(f'    <Command Name="{name}" NameSpace="Custom">\n'
         + common(f"Runs {name}.", VISIBILITY[(i + 4) % 6]) +
         f'      <pIsAvailable>{name}_Ready</pIsAvailable>\n'
         f'      <pValue>{reg}</pValue>\n'
         f'      <CommandValue>0x{i + 1:X}</CommandValue>\n'
         f'    </Command>')
    emit(f'    <IntSwissKnife Name="{name}_Ready">\n'
         f'      <pVariable Name="BUSY">{name}_Busy</pVariable>\n'
         f'      <Formula>BUSY = 0</Formula>\n'
         f'    </IntSwissKnife>')
    int_reg(f"{name}_Busy", next_address(), "RO",
            extra='      <Cachable>NoCache</Cachable>\n      <PollingTime>500</PollingTime>\n')
    int_reg(reg, next_address(), "WO")
    nodes.append((cat, name))


def selector_block(cat, name, channels, members):
    """A selector and the registers it indexes, one block per channel."""
    sel_reg = f"{name}Reg"
    entries = "\n".join(
        f'      <EnumEntry Name="{name}{c}"><Value>{c}</Value></EnumEntry>' for c in range(channels))
    selected = "".join(f'      <pSelected>{name}{m}</pSelected>\n' for m in members)
    emit(f'    <Enumeration Name="{name}" NameSpace="Custom">\n'
         + selected + entries + "\n"
         f'      <pValue>{sel_reg}</pValue>\n'
         f'    </Enumeration>')
    int_reg(sel_reg, next_address(), "RW")
    nodes.append((cat, name))
    block = next_address(0x40 * channels)
    for k, member in enumerate(members):
        int_reg(f"{name}{member}", block + 4 * k, "RW",
                extra=f'      <pIndex Offset="64">{sel_reg}</pIndex>\n'
                      f'      <pInvalidator>{sel_reg}</pInvalidator>\n')
        nodes.append((cat, f"{name}{member}"))


def chunk(cat, index):
    name = f"ChunkCounter{index}"
    emit(f'    <IntReg Name="{name}">\n'
         f'      <Address>0</Address>\n'
         f'      <Length>{8 if index % 2 else 4}</Length>\n'
         f'      <AccessMode>RO</AccessMode>\n'
         f'      <pPort>ChunkPort{index}</pPort>\n'
         f'      <Cachable>NoCache</Cachable>\n'
         f'      <Sign>Unsigned</Sign>\n'
         f'      <Endianess>BigEndian</Endianess>\n'
         f'    </IntReg>')
    emit(f'    <Port Name="ChunkPort{index}">\n'
         f'      <ChunkID>{0x4B540100 + index:08X}</ChunkID>\n'
         f'    </Port>')
    nodes.append((cat, name))


def event(cat, index):
    name = f"EventLine{index}"
    emit(f'    <Integer Name="{name}">\n'
         f'      <Value>0x{0x9100 + index:X}</Value>\n'
         f'    </Integer>')
    for field, offset, length in (("Timestamp", 0, 8), ("FrameID", 8, 4), ("Level", 12, 4)):
        emit(f'    <IntReg Name="{name}{field}">\n'
             f'      <Address>{offset}</Address>\n'
             f'      <Length>{length}</Length>\n'
             f'      <AccessMode>RO</AccessMode>\n'
             f'      <pPort>EventPort{index}</pPort>\n'
             f'      <Cachable>NoCache</Cachable>\n'
             f'      <Sign>Unsigned</Sign>\n'
             f'      <Endianess>BigEndian</Endianess>\n'
             f'    </IntReg>')
        nodes.append((cat, name + field))
    emit(f'    <Port Name="EventPort{index}">\n'
         f'      <EventID>{0x9100 + index:X}</EventID>\n'
         f'    </Port>')
    nodes.append((cat, name))


CATEGORIES = ["SensorControl", "ImageQualityControl", "ColorTransformationControl",
              "AutoFunctionControl", "ShadingCorrection", "DefectPixelCorrection",
              "SequencerControl", "ActionControl", "PowerControl", "FlashControl",
              "LensControl", "TemperatureControl"]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    emit('    <!-- Generated by make_large_description.py. -->')
    emit('    <Integer Name="TLParamsLocked" NameSpace="Standard">\n'
         '      <Visibility>Invisible</Visibility>\n'
         '      <Value>0</Value>\n'
         '      <Min>0</Min>\n'
         '      <Max>1</Max>\n'
         '    </Integer>')
    emit('    <Enumeration Name="AcquisitionMode" NameSpace="Standard">\n'
         '      <EnumEntry Name="Continuous"><Value>0</Value></EnumEntry>\n'
         '      <EnumEntry Name="SingleFrame"><Value>1</Value></EnumEntry>\n'
         '      <EnumEntry Name="MultiFrame"><Value>2</Value></EnumEntry>\n'
         '      <pValue>AcquisitionModeReg</pValue>\n'
         '    </Enumeration>')
    int_reg("AcquisitionModeReg", next_address())
    nodes.append(("AcquisitionControl", "AcquisitionMode"))
    for name, addr in (("Width", 0), ("Height", 4), ("OffsetX", 8), ("OffsetY", 12)):
        emit(f'    <Integer Name="{name}" NameSpace="Standard">\n'
             f'      <pIsLocked>TLParamsLocked</pIsLocked>\n'
             f'      <pValue>{name}Reg</pValue>\n'
             f'      <Min>0</Min>\n'
             f'      <Max>8192</Max>\n'
             f'      <Inc>4</Inc>\n'
             f'    </Integer>')
        int_reg(f"{name}Reg", 0xF000 + addr)
        nodes.append(("ImageFormatControl", name))
    emit('    <IntSwissKnife Name="PayloadSize" NameSpace="Standard">\n'
         '      <pVariable Name="W">WidthReg</pVariable>\n'
         '      <pVariable Name="H">HeightReg</pVariable>\n'
         '      <Formula>W * H</Formula>\n'
         '    </IntSwissKnife>')
    nodes.append(("ImageFormatControl", "PayloadSize"))

    for c, cat in enumerate(CATEGORIES):
        for i in range(FEATURES_PER_CATEGORY):
            n = c * FEATURES_PER_CATEGORY + i
            kind = n % 6
            name = f"{cat.replace('Control', '')}{['Level', 'Time', 'Mode', 'Enable', 'Execute', 'Offset'][kind]}{i}"
            if kind in (0, 5):
                integer_feature(cat, name, n)
            elif kind == 1:
                float_feature(cat, name, n)
            elif kind == 2:
                enum_feature(cat, name, n, 3 + n % 6)
            elif kind == 3:
                boolean_feature(cat, name, n)
            else:
                command_feature(cat, name, n)
        selector_block(cat, f"{cat.replace('Control', '')}Selector", 4,
                       ["Value", "Gain", "Delay", "Count"])
    for k in range(24):
        chunk("ChunkDataControl", k)
    for k in range(16):
        event("EventControl", k)

    categories = {}
    for cat, name in nodes:
        categories.setdefault(cat, []).append(name)
    head = ['<?xml version="1.0" encoding="utf-8"?>',
            '<RegisterDescription ModelName="KT_GX2000c" VendorName="Keltra_Test_Cameras"',
            '    ToolTip="Keltra Test Cameras KT-GX2000c, many-featured GigE camera"',
            '    StandardNameSpace="GEV" SchemaMajorVersion="1" SchemaMinorVersion="0"',
            '    SchemaSubMinorVersion="1" MajorVersion="5" MinorVersion="2" SubMinorVersion="0"',
            '    ProductGuid="A7C19E20-3D4B-4C5A-9E6F-708192A3B4C5"',
            '    VersionGuid="A7C19E20-3D4B-4C5A-9E6F-708192A3B4D0"',
            '    xmlns="http://www.genicam.org/GenApi/Version_1_0">',
            '  <Category Name="Root" NameSpace="Standard">']
    head += [f'    <pFeature>{cat}</pFeature>' for cat in categories]
    head.append('  </Category>')
    for cat, names in categories.items():
        head.append(f'  <Category Name="{cat}" NameSpace="Custom">')
        head += [f'    <pFeature>{name}</pFeature>' for name in names]
        head.append('  </Category>')
    head.append('  <Group Comment="Features">')
    tail = ['  </Group>', '  <Port Name="Device" NameSpace="Standard"/>', '</RegisterDescription>', '']
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(head + out + tail))


if __name__ == "__main__":
    main()
