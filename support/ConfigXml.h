#pragma once

#include <QByteArray>

// A whole config.xml around the pages a test needs: the header, connection and guide lines any
// config must have, the parameter pages (GROUP_DYNC), no fixed commands, and the auto-read pages.
inline QByteArray configXml(const QByteArray &dyncPages, const QByteArray &autoPages = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<KAVREL appName="x" web="">
  <COMM Port="" Baud=""/>
  <NODE node1="" node2="" node3=""/>
  <GROUP_DYNC>
)" + dyncPages + R"(  </GROUP_DYNC>
  <GROUP_FIX/>
  <GROUP_AUTO>
)" + autoPages + R"(  </GROUP_AUTO>
</KAVREL>
)";
}
