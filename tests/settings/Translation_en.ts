<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>dialogSettings</name>
    <message><source>设置</source><translation>Settings</translation></message>
    <message><source>语言：</source><translation>Language:</translation></message>
</context>
<context>
    <name>PlayerSettingsDlg</name>
    <message><source>设备管理</source><translation>Device</translation></message>
    <message><source>版本信息</source><translation>Version</translation></message>
    <message><source>白天</source><translation>Day</translation></message>
    <message><source>黑夜</source><translation>Night</translation></message>
    <message><source>中文</source><translation>Chinese</translation></message>
    <message><source>英文</source><translation>English</translation></message>
    <message><source>软解码</source><translation>Software</translation></message>
    <message><source>按键 %1</source><translation>Button %1</translation></message>
    <message><source>未指定</source><translation>None</translation></message>
    <message><source>归中</source><translation>Center</translation></message>
    <message><source>方位角</source><translation>Azimuth</translation></message>
    <message><source>综控</source><translation>Main control</translation></message>
    <message><source>方位向左</source><translation>Left</translation></message>
</context>
</TS>
