#pragma once

#include <QByteArray>

// One config for the device tests. Parameters 1 (0 to 100), 0x10 (16; options 0, 1 and 160), -3
// and 40; fixed
// commands with "[NOW]" in several letter cases; MODBUS slave 7 with windows
// 0..3 (register 2 has no row) and 100..101 (101 has no row), slave 12 with
// register 10 and input registers 300..306 (int16, uint32, float32 CDAB, int32 DCBA);
// the page of slave 9 is not MODBUS, so 9 is not served.
inline QByteArray deviceFixtureXml()
{
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<KAVREL appName="Fixture" web="https://example.com">
  <COMM Port="COM1" Baud="9600"/>
  <NODE node1="1" node2="2" node3="3"/>
  <GROUP_DYNC>
    <PAGE caption="P1">
      <ITEM caption="a" hint="" addr="1" min="0" max="100"/>
      <ITEM caption="b" hint="" addr="0x10" options="0:off|1:on|160:as at start"/>
      <ITEM caption="c" hint="" addr="-3"/>
    </PAGE>
    <PAGE caption="P2">
      <ITEM caption="d" hint="" addr="40"/>
    </PAGE>
  </GROUP_DYNC>
  <GROUP_FIX>
    <PAGE caption="F">
      <ITEM caption="version" hint="" cmdStr="$VER#"/>
      <ITEM caption="clock" hint="" cmdStr="$TIME=[now]#"/>
      <ITEM caption="span" hint="" cmdStr="$LOG=[NOW],[Now]#"/>
      <ITEM caption="looks like a read" hint="" cmdStr="$GETP=999#"/>
      <ITEM caption="no dollar" hint="" cmdStr="AT+RST"/>
    </PAGE>
  </GROUP_FIX>
  <GROUP_AUTO>
    <PAGE caption="A" protocol="MODBUS" equAddr="7" startReg="0" regLen="4">
      <ITEM caption="t" hint="" addr="0" constA="-400" constM="0.1" unit="℃"/>
      <ITEM caption="h" hint="" addr="1" constA="0" constM="0.1" unit="%RH"/>
      <ITEM caption="u" hint="" addr="3" constA="0" constM="0.01" unit="V"/>
    </PAGE>
    <PAGE caption="B" protocol="MODBUS" equAddr="7" startReg="100" regLen="2">
      <ITEM caption="i" hint="" addr="100" constA="0" constM="0.001" unit="mA"/>
    </PAGE>
    <PAGE caption="C" protocol="MODBUS" equAddr="12" startReg="10" regLen="1">
      <ITEM caption="n" hint="" addr="10" constA="5" constM="2" unit=""/>
    </PAGE>
    <PAGE caption="E" protocol="MODBUS" equAddr="12" startReg="300" regLen="7" funcCode="4">
      <ITEM caption="outside" hint="" addr="300" constA="0" constM="0.1" unit="℃" dataType="int16"/>
      <ITEM caption="pulses" hint="" addr="301" constA="0" constM="1" unit="" dataType="uint32"/>
      <ITEM caption="flow" hint="" addr="303" constA="0" constM="1" unit="℃" dataType="float32" byteOrder="CDAB"/>
      <ITEM caption="net" hint="" addr="305" constA="0" constM="0.01" unit="V" dataType="int32" byteOrder="DCBA"/>
    </PAGE>
    <PAGE caption="D" protocol="ASCII" equAddr="9" startReg="0" regLen="4">
      <ITEM caption="x" hint="" addr="200" constA="0" constM="1" unit=""/>
    </PAGE>
  </GROUP_AUTO>
</KAVREL>
)");
}
