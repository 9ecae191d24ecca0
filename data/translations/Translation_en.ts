<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CompNotifyDlgUi</name>
    <message>
        <source>通知</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>打开目录</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open File</translation>
    </message>
</context>
<context>
    <name>ConfigFile</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>另一个站点正在使用配置文件：
%1
</source>
        <translation>Another station is using the configuration file:
%1
</translation>
    </message>
    <message>
        <source>（进程 %1）
</source>
        <translation>(process %1)
</translation>
    </message>
    <message>
        <source>两个站点会互相覆盖设置，本站点不启动。</source>
        <translation>Two stations would overwrite each other's settings: this station does not start.</translation>
    </message>
    <message>
        <source>……另有 %1 项（见日志）</source>
        <translation>... and %1 more (see the log)</translation>
    </message>
    <message>
        <source>配置文件已损坏，已改为默认值或允许范围内的值：
%1
%2</source>
        <translation>The configuration file was damaged; set to defaults or into their ranges:
%1
%2</translation>
    </message>
    <message>
        <source>配置文件无法写入：
%1
本次运行中更改的设置将不会保存。</source>
        <translation>The configuration file cannot be written:
%1
Settings changed in this run will not be saved.</translation>
    </message>
</context>
<context>
    <name>MyAppConfig</name>
    <message>
        <source>文件格式错误，无法读取的部分按默认值处理</source>
        <translation>Format error in the file: what could not be read takes its defaults</translation>
    </message>
    <message>
        <source>无法识别的行已删除：%1 行</source>
        <translation>Unreadable lines removed: %1</translation>
    </message>
    <message>
        <source>无效条目已删除：%1</source>
        <translation>Invalid entry removed: %1</translation>
    </message>
</context>
<context>
    <name>LocalPath</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>未设置文件夹，无法打开。</source>
        <translation>No folder is set, so none can be opened.</translation>
    </message>
    <message>
        <source>没有可打开的文件。</source>
        <translation>There is no file to open.</translation>
    </message>
    <message>
        <source>文件夹尚未创建：
%1</source>
        <translation>This folder has not been created yet:
%1</translation>
    </message>
    <message>
        <source>文件不存在：
%1</source>
        <translation>This file does not exist:
%1</translation>
    </message>
    <message>
        <source>无法打开：
%1
本机未安装桌面打开程序（xdg-open）。</source>
        <translation>Cannot open:
%1
The desktop opener (xdg-open) is not installed.</translation>
    </message>
    <message>
        <source>无法打开：
%1
桌面没有能打开它的程序。</source>
        <translation>Cannot open:
%1
The desktop has no program to open it.</translation>
    </message>
</context>
<context>
    <name>PlayerSettingsDlg</name>
    <message>
        <source>编码器页面已停止（显示进程退出，代码 %1）。再次打开此页将重新加载。</source>
        <translation>The encoder page stopped (its display process ended, code %1). It is loaded again when this page is next opened.</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>请先连接串口！</source>
        <translation>Connect the serial port first.</translation>
    </message>
    <message>
        <source>等待固件升级</source>
        <translation>Waiting for firmware update</translation>
    </message>
    <message>
        <source>文件名匹配错误</source>
        <translation>File name mismatch</translation>
    </message>
    <message>
        <source>文件名匹配正确</source>
        <translation>File name matched</translation>
    </message>
    <message>
        <source>总帧数和总字节数接收错误</source>
        <translation>Frame/byte totals received incorrectly</translation>
    </message>
    <message>
        <source>总帧数和总字节数接收正确</source>
        <translation>Frame/byte totals received correctly</translation>
    </message>
    <message>
        <source>当前程序帧传送失败</source>
        <translation>Program frame transfer failed</translation>
    </message>
    <message>
        <source>当前程序帧传送成功</source>
        <translation>Program frame sent</translation>
    </message>
    <message>
        <source>正在擦除flash</source>
        <translation>Erasing flash</translation>
    </message>
    <message>
        <source>正在写flash</source>
        <translation>Writing flash</translation>
    </message>
    <message>
        <source>flash擦写完毕，开始校验</source>
        <translation>Flash written, verifying</translation>
    </message>
    <message>
        <source>校验错误，升级失败，请重新升级</source>
        <translation>Verify failed, update failed, please retry</translation>
    </message>
    <message>
        <source>校验正确，升级成功，重启生效</source>
        <translation>Verified, update done, takes effect after restart</translation>
    </message>
    <message>
        <source>请按升级流程传输文件，请勿越级处理</source>
        <translation>Follow the update steps in order, do not skip steps</translation>
    </message>
    <message>
        <source>升级数据内容检验错误，退出升级</source>
        <translation>Update data check failed, update aborted</translation>
    </message>
    <message>
        <source>软解码</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>CUDA解码</source>
        <translation>CUDA</translation>
    </message>
    <message>
        <source>QSV解码</source>
        <translation>QSV</translation>
    </message>
    <message>
        <source>未指定</source>
        <translation>Unassigned</translation>
    </message>
    <message>
        <source>方位角</source>
        <translation>Azimuth</translation>
    </message>
    <message>
        <source>俯仰角</source>
        <translation>Pitch</translation>
    </message>
    <message>
        <source>SBUS channel</source>
        <translation>SBUS channel</translation>
    </message>
    <message>
        <source>设备管理</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>编码器设置</source>
        <translation>Encoder</translation>
    </message>
    <message>
        <source>遥控器设置</source>
        <translation>Remote control</translation>
    </message>
    <message>
        <source>摇杆设置</source>
        <translation>Joystick</translation>
    </message>
    <message>
        <source>OSD设置</source>
        <translation>OSD</translation>
    </message>
    <message>
        <source>文件保存</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>通用设置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>指令透传</source>
        <translation>Passthrough</translation>
    </message>
    <message>
        <source>固件升级</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>白天</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>黑夜</source>
        <translation>Night</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>英文</source>
        <translation>English</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>综控</source>
        <translation>Main control</translation>
    </message>
    <message>
        <source>伺服</source>
        <translation>Servo</translation>
    </message>
    <message>
        <source>1.选择升级模块;
2.点击右侧按钮2次;
3.选择升级文件;
4.开始升级;</source>
        <translation>1. Select module;
2. Click the right button twice;
3. Select update file;
4. Start update;</translation>
    </message>
    <message>
        <source>按键 %1</source>
        <translation>Button %1</translation>
    </message>
    <message>
        <source>红外机芯</source>
        <translation>IR core</translation>
    </message>
    <message>
        <source>可见光机芯</source>
        <translation>Visible core</translation>
    </message>
    <message>
        <source>激光测距机</source>
        <translation>Laser rangefinder</translation>
    </message>
    <message>
        <source>激光补光灯</source>
        <translation>Laser fill light</translation>
    </message>
    <message>
        <source>可见光补光灯</source>
        <translation>Visible fill light</translation>
    </message>
    <message>
        <source>跟踪板</source>
        <translation>Tracker board</translation>
    </message>
    <message>
        <source>红外镜头</source>
        <translation>IR lens</translation>
    </message>
    <message>
        <source>可见光镜头</source>
        <translation>Visible lens</translation>
    </message>
    <message>
        <source>红外振镜</source>
        <translation>IR mirror</translation>
    </message>
    <message>
        <source>可见光振镜</source>
        <translation>Visible mirror</translation>
    </message>
    <message>
        <source>激光照射器</source>
        <translation>Laser Illuminator</translation>
    </message>
    <message>
        <source>激光告警器</source>
        <translation>Laser warner</translation>
    </message>
    <message>
        <source>火控板</source>
        <translation>Fire control board</translation>
    </message>
    <message>
        <source>方位向左</source>
        <translation>Azimuth left</translation>
    </message>
    <message>
        <source>方位向右</source>
        <translation>Azimuth right</translation>
    </message>
    <message>
        <source>俯仰向下</source>
        <translation>Pitch down</translation>
    </message>
    <message>
        <source>俯仰向上</source>
        <translation>Pitch up</translation>
    </message>
    <message>
        <source>激光测距</source>
        <translation>Laser ranging</translation>
    </message>
    <message>
        <source>红外调色板</source>
        <translation>IR palette</translation>
    </message>
    <message>
        <source>循环切换</source>
        <translation>Cycle</translation>
    </message>
    <message>
        <source>录像</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>拍照</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>跟踪</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>变倍-</source>
        <translation>Zoom-</translation>
    </message>
    <message>
        <source>变倍+</source>
        <translation>Zoom+</translation>
    </message>
    <message>
        <source>请选择录像默认保存路径</source>
        <translation>Select default recording folder</translation>
    </message>
    <message>
        <source>请选择拍照默认保存路径</source>
        <translation>Select default photo folder</translation>
    </message>
    <message>
        <source>请选择遥测信息默认保存路径</source>
        <translation>Select default telemetry folder</translation>
    </message>
    <message>
        <source>归中</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Stow</translation>
    </message>
    <message>
        <source>视频切换</source>
        <translation>Switch video</translation>
    </message>
    <message>
        <source>垂直下视</source>
        <translation>Look down</translation>
    </message>
    <message>
        <source>OSD</source>
        <translation>OSD</translation>
    </message>
    <message>
        <source>选择综控程序升级文件</source>
        <translation>Select main control update file</translation>
    </message>
    <message>
        <source>升级文件名过长（最多%1字节），请改名后重试</source>
        <translation>Update file name too long (max %1 bytes), rename it and retry</translation>
    </message>
    <message>
        <source>升级文件过大（最多%1帧），无法升级</source>
        <translation>Update file too large (max %1 frames), cannot update</translation>
    </message>
    <message>
        <source>透传数据过长：%1字节，最多%2字节，未发送。</source>
        <translation>Pass-through data too long: %1 bytes, at most %2. Nothing was sent.</translation>
    </message>
    <message>
        <source>“%1”不是十六进制字节（每个字节1到2位十六进制数，以空格分隔），未发送。</source>
        <translation>“%1” is not a hexadecimal byte (1 or 2 hex digits per byte, separated by spaces). Nothing was sent.</translation>
    </message>
    <message>
        <source>控制链路已关闭，请先连接载荷</source>
        <translation>The control link is closed, connect to the payload first</translation>
    </message>
    <message>
        <source>未选择升级文件，请先选择升级文件</source>
        <translation>No upgrade file is chosen: choose the upgrade file first</translation>
    </message>
    <message>
        <source>升级已中断：与载荷的连接已断开（%1），请重新连接后重新升级</source>
        <translation>Update stopped: the connection to the payload was lost (%1); reconnect and update again</translation>
    </message>
    <message>
        <source>升级已中断：控制链路已关闭（%1），请重新连接后重新升级</source>
        <translation>Update stopped: the control link was closed (%1); reconnect and update again</translation>
    </message>
    <message>
        <source>升级停止：载荷%1秒无应答（%2），请检查连接；载荷恢复应答后继续</source>
        <translation>Update stalled: no answer from the payload for %1 s (%2); check the connection. It goes on when the payload answers again</translation>
    </message>
    <message>
        <source>升级文件无法打开：%1</source>
        <translation>The update file cannot be opened: %1</translation>
    </message>
    <message>
        <source>文件夹名称过长：%1字节，最多%2字节，未发送。</source>
        <translation>Folder name too long: %1 bytes, at most %2. Nothing was sent.</translation>
    </message>
    <message>
        <source>未在升级中，请重新开始升级</source>
        <translation>No update in progress, please start again</translation>
    </message>
    <message>
        <source>升级文件读取失败，请重新开始升级</source>
        <translation>Failed to read update file, please start again</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>升级成功，重启生效！</source>
        <translation>Update done, takes effect after restart!</translation>
    </message>
    <message>
        <source>未知模块%1</source>
        <translation>Unknown module %1</translation>
    </message>
    <message>
        <source>模块：%1，载荷编号：%2
</source>
        <translation>Module: %1, payload no.: %2
</translation>
    </message>
    <message>
        <source>升级已中断：载荷已恢复应答但未继续升级（%1），载荷可能已重启，请重新进入升级模式后重新升级</source>
        <translation>Update stopped: the payload answers again but did not go on with the update (%1); it may have restarted. Enter firmware update mode again and update again</translation>
    </message>
    <message>
        <source>透传数据为空，未发送。</source>
        <translation>Pass-through data is empty. Nothing was sent.</translation>
    </message>
    <message>
        <source>控制连接未打开，透传数据未发送。</source>
        <translation>The control link is not open. The pass-through data was not sent.</translation>
    </message>
    <message>
        <source>升级已中断：升级文件读取失败（%1），请重新开始升级</source>
        <translation>Update stopped: the firmware file could not be read (%1). Start the update again</translation>
    </message>
    <message>
        <source>升级已中断：载荷请求无效，请求的帧号%1超出总帧数%2，请重新进入升级模式后重新升级</source>
        <translation>Update stopped: invalid request from the payload: block %1 asked for, beyond the block count %2. Enter firmware update mode again and update again</translation>
    </message>
    <message>
        <source>升级已中断：载荷应答无效（%1，%2），请重新进入升级模式后重新升级</source>
        <translation>Update stopped: invalid answer from the payload (%1, %2). Enter firmware update mode again and update again</translation>
    </message>
    <message>
        <source>状态帧过短</source>
        <translation>status frame too short</translation>
    </message>
    <message>
        <source>状态6缺少帧号</source>
        <translation>state 6 without its block number</translation>
    </message>
    <message>
        <source>未知状态%1</source>
        <translation>unknown state %1</translation>
    </message>
    <message>
        <source>载荷应答无效（%1），已忽略</source>
        <translation>Invalid answer from the payload (%1), ignored</translation>
    </message>
</context>
<context>
    <name>QMyPlotDlg</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>请先打开控制口</source>
        <translation>Open the control link first.</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>隐藏数值</source>
        <translation>Hide values</translation>
    </message>
    <message>
        <source>显示数值</source>
        <translation>Show values</translation>
    </message>
    <message>
        <source>慢</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>中</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>快</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>框架角(deg)</source>
        <translation>Frame angle (deg)</translation>
    </message>
    <message>
        <source>姿态角(deg)</source>
        <translation>Attitude angle (deg)</translation>
    </message>
    <message>
        <source>跟踪偏差（像素）</source>
        <translation>Tracking offset (px)</translation>
    </message>
    <message>
        <source>框架方位角</source>
        <translation>Frame azimuth</translation>
    </message>
    <message>
        <source>框架俯仰角</source>
        <translation>Frame pitch</translation>
    </message>
    <message>
        <source>框架横滚角</source>
        <translation>Frame roll</translation>
    </message>
    <message>
        <source>姿态方位角</source>
        <translation>Attitude azimuth</translation>
    </message>
    <message>
        <source>姿态俯仰角</source>
        <translation>Attitude pitch</translation>
    </message>
    <message>
        <source>姿态横滚角</source>
        <translation>Attitude roll</translation>
    </message>
    <message>
        <source>跟踪宽偏差</source>
        <translation>Track X offset</translation>
    </message>
    <message>
        <source>跟踪高偏差</source>
        <translation>Track Y offset</translation>
    </message>
</context>
<context>
    <name>Vistrel</name>
    <message>
        <source>视频1等待图像  </source>
        <translation>Video 1 waiting for pictures  </translation>
    </message>
    <message>
        <source>视频2等待图像  </source>
        <translation>Video 2 waiting for pictures  </translation>
    </message>
    <message>
        <source>未在录像：尚未收到图像</source>
        <translation>Not recording: no picture received yet</translation>
    </message>
    <message>
        <source>视频%1：无法打开UDP端口%2（%3），未连接。</source>
        <translation>Video %1: cannot open UDP port %2 (%3); not connected.</translation>
    </message>
    <message>
        <source>视频%1：无法打开UDP端口%2，未连接。</source>
        <translation>Video %1: cannot open UDP port %2; not connected.</translation>
    </message>
    <message>
        <source>端口号无效</source>
        <translation>not a valid port number</translation>
    </message>
    <message>
        <source>遥测数据无法保存：无法创建文件夹 %1
原因：%2</source>
        <translation>Telemetry data cannot be saved: cannot create the folder %1
Reason: %2</translation>
    </message>
    <message>
        <source>归中</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>自动校准</source>
        <translation>Auto Calibrate</translation>
    </message>
    <message>
        <source>视频1已连接  </source>
        <translation>Video 1 connected  </translation>
    </message>
    <message>
        <source>录像重放中  </source>
        <translation>Replaying  </translation>
    </message>
    <message>
        <source>录像重放暂停  </source>
        <translation>Replay paused  </translation>
    </message>
    <message>
        <source>视频1录制中  </source>
        <translation>Video 1 recording  </translation>
    </message>
    <message>
        <source>视频2已连接  </source>
        <translation>Video 2 connected  </translation>
    </message>
    <message>
        <source>视频2录制中</source>
        <translation>Video 2 recording</translation>
    </message>
    <message>
        <source>视频未连接</source>
        <translation>No video connected</translation>
    </message>
    <message>
        <source>串口已连接</source>
        <translation>Serial link connected</translation>
    </message>
    <message>
        <source>UDP已连接</source>
        <translation>UDP link connected</translation>
    </message>
    <message>
        <source>TCP已连接</source>
        <translation>TCP link connected</translation>
    </message>
    <message>
        <source>控制连接关闭</source>
        <translation>Control link closed</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>白热</source>
        <translation>White Hot</translation>
    </message>
    <message>
        <source>黑热</source>
        <translation>Black Hot</translation>
    </message>
    <message>
        <source>蓝红黄</source>
        <translation>Blu-Red-Yel</translation>
    </message>
    <message>
        <source>紫红黄</source>
        <translation>Pur-Red-Yel</translation>
    </message>
    <message>
        <source>蓝绿红</source>
        <translation>Blu-Grn-Red</translation>
    </message>
    <message>
        <source>彩虹1</source>
        <translation>Rainbow 1</translation>
    </message>
    <message>
        <source>彩虹2</source>
        <translation>Rainbow 2</translation>
    </message>
    <message>
        <source>黑-红</source>
        <translation>Black-Red</translation>
    </message>
    <message>
        <source>墨绿-红</source>
        <translation>DkGrn-Red</translation>
    </message>
    <message>
        <source>蓝绿红-粉</source>
        <translation>BGR-Pink</translation>
    </message>
    <message>
        <source>混合色</source>
        <translation>Mixed</translation>
    </message>
    <message>
        <source>红头</source>
        <translation>Red Hot</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>低</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>中</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>强</source>
        <translation>High</translation>
    </message>
    <message>
        <source>开启所有载荷电源</source>
        <translation>Power on all payloads</translation>
    </message>
    <message>
        <source>开启伺服电源</source>
        <translation>Power on servo</translation>
    </message>
    <message>
        <source>开启可见光电源</source>
        <translation>Power on visible camera</translation>
    </message>
    <message>
        <source>开启红外电源</source>
        <translation>Power on IR camera</translation>
    </message>
    <message>
        <source>开启激光电源</source>
        <translation>Power on laser</translation>
    </message>
    <message>
        <source>开启跟踪器电源</source>
        <translation>Power on tracker</translation>
    </message>
    <message>
        <source>开启制冷机电源</source>
        <translation>Power on cooler</translation>
    </message>
    <message>
        <source>关闭所有载荷电源</source>
        <translation>Power off all payloads</translation>
    </message>
    <message>
        <source>关闭伺服电源</source>
        <translation>Power off servo</translation>
    </message>
    <message>
        <source>关闭可见光电源</source>
        <translation>Power off visible camera</translation>
    </message>
    <message>
        <source>关闭红外电源</source>
        <translation>Power off IR camera</translation>
    </message>
    <message>
        <source>关闭激光电源</source>
        <translation>Power off laser</translation>
    </message>
    <message>
        <source>关闭跟踪器电源</source>
        <translation>Power off tracker</translation>
    </message>
    <message>
        <source>关闭制冷机电源</source>
        <translation>Power off cooler</translation>
    </message>
    <message>
        <source>红外</source>
        <translation>IR</translation>
    </message>
    <message>
        <source>可见光（广角）</source>
        <translation>Visible (wide)</translation>
    </message>
    <message>
        <source>上下分屏</source>
        <translation>Split top/bottom</translation>
    </message>
    <message>
        <source>画中画-红外</source>
        <translation>PiP, IR main</translation>
    </message>
    <message>
        <source>画中画-可见光</source>
        <translation>PiP, visible main</translation>
    </message>
    <message>
        <source>左右分屏</source>
        <translation>Split left/right</translation>
    </message>
    <message>
        <source>可见光（长焦）</source>
        <translation>Visible (tele)</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Hidden</translation>
    </message>
    <message>
        <source>部分显示</source>
        <translation>Partial</translation>
    </message>
    <message>
        <source>全部显示</source>
        <translation>Full</translation>
    </message>
    <message>
        <source>指引</source>
        <translation>Guide</translation>
    </message>
    <message>
        <source>跟踪</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>方位扫描</source>
        <translation>Azimuth scan</translation>
    </message>
    <message>
        <source>方位锁定</source>
        <translation>Azimuth lock</translation>
    </message>
    <message>
        <source>俯仰扫描</source>
        <translation>Pitch scan</translation>
    </message>
    <message>
        <source>俯仰锁定</source>
        <translation>Pitch lock</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>控制连接未打开</source>
        <translation>The control link is not open.</translation>
    </message>
    <message>
        <source>停止录像</source>
        <translation>Stop Rec.</translation>
    </message>
    <message>
        <source>开始录像</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>The serial link is disconnected.</translation>
    </message>
    <message>
        <source>TCP连接已断开</source>
        <translation>The TCP link is disconnected.</translation>
    </message>
    <message>
        <source>请先关闭UDP连接</source>
        <translation>Close the UDP link first.</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Opening </translation>
    </message>
    <message>
        <source>失败!</source>
        <translation> failed.</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the serial port first.</translation>
    </message>
    <message>
        <source>序号,</source>
        <translation>No.,</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>, 框架方位角</source>
        <translation>, Frame azimuth</translation>
    </message>
    <message>
        <source>, 框架俯仰角</source>
        <translation>, Frame pitch</translation>
    </message>
    <message>
        <source>, 框架横滚角</source>
        <translation>, Frame roll</translation>
    </message>
    <message>
        <source>, ,姿态方位角</source>
        <translation>, ,Attitude azimuth</translation>
    </message>
    <message>
        <source>, 姿态俯仰角</source>
        <translation>, Attitude pitch</translation>
    </message>
    <message>
        <source>, 姿态横滚角</source>
        <translation>, Attitude roll</translation>
    </message>
    <message>
        <source>, ,跟踪宽偏差</source>
        <translation>, ,Track X offset</translation>
    </message>
    <message>
        <source>, 跟踪高偏差</source>
        <translation>, Track Y offset</translation>
    </message>
    <message>
        <source>可见光</source>
        <translation>Visible</translation>
    </message>
    <message>
        <source>超温</source>
        <translation>Over temp</translation>
    </message>
    <message>
        <source>未超温</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>录制视频流</source>
        <translation>Record Stream</translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop Recording</translation>
    </message>
    <message>
        <source>视频%1：无法创建录像文件夹 %2（%3）</source>
        <translation>Video %1: cannot create the recording folder %2 (%3)</translation>
    </message>
    <message>
        <source>视频%1：无法写入录像文件（%2）</source>
        <translation>Video %1: cannot write the recording file (%2)</translation>
    </message>
    <message>
        <source>录像未能开始。</source>
        <translation>The recording did not start.</translation>
    </message>
    <message>
        <source>视频%1：无法创建新的录像文件夹 %2（%3），录像继续写入当前文件</source>
        <translation>Video %1: cannot create the new recording folder %2 (%3); the recording goes on in the current file</translation>
    </message>
    <message>
        <source>视频%1：无法写入新的录像文件（%2），录像已停止</source>
        <translation>Video %1: cannot write a new recording file (%2); the recording stopped</translation>
    </message>
    <message>
        <source>抓图失败：无法创建文件夹 %1（%2）</source>
        <translation>Snapshot failed: cannot create the folder %1 (%2)</translation>
    </message>
    <message>
        <source>视频%1：还没有图像</source>
        <translation>Video %1: no picture yet</translation>
    </message>
    <message>
        <source>视频%1：无法写入图片 %2（%3）</source>
        <translation>Video %1: cannot write the picture %2 (%3)</translation>
    </message>
    <message>
        <source>抓图失败。</source>
        <translation>Snapshot failed.</translation>
    </message>
    <message>
        <source>视频%1的录像已停止：写入失败（%2）。
%3
%4</source>
        <translation>Video %1 stopped recording: a write failed (%2).
%3
%4</translation>
    </message>
    <message>
        <source>已写入的部分已保存，可以播放。</source>
        <translation>What was written is kept and plays.</translation>
    </message>
    <message>
        <source>文件中没有图像，未保留。</source>
        <translation>The file held no picture and was not kept.</translation>
    </message>
    <message>
        <source>视频%1的录像已停止：视频恢复后无法写入新的录像文件（%2）。</source>
        <translation>Video %1 stopped recording: no new recording file could be written when the video came back (%2).</translation>
    </message>
    <message>
        <source>无法创建录像文件夹 %1：%2</source>
        <translation>cannot create the recording folder %1: %2</translation>
    </message>
    <message>
        <source>视频%1的录像已停止：视频中断后未能重新连接。</source>
        <translation>Video %1 stopped recording: the video did not reconnect after it dropped.</translation>
    </message>
    <message>
        <source>未在录像：等待视频恢复</source>
        <translation>Not recording: waiting for the video</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>请先停止录像重放！</source>
        <translation>Stop the replay first!</translation>
    </message>
    <message>
        <source>正在回放录像，无法录像。</source>
        <translation>A recording is being replayed: nothing can be recorded.</translation>
    </message>
    <message>
        <source>没有正在播放的视频，无法录像。</source>
        <translation>No video is playing: nothing to record.</translation>
    </message>
    <message>
        <source>没有正在播放的视频，无法录制视频流。</source>
        <translation>No video is playing: no stream to record.</translation>
    </message>
    <message>
        <source>正在回放录像，无法抓图。</source>
        <translation>A recording is being replayed: no snapshot can be taken.</translation>
    </message>
    <message>
        <source>没有正在播放的视频，无法抓图。</source>
        <translation>No video is playing: nothing to snap.</translation>
    </message>
    <message>
        <source>选择录像文件</source>
        <translation>Choose a recording file</translation>
    </message>
    <message>
        <source>请先关闭视频流！</source>
        <translation>Close the video stream first!</translation>
    </message>
    <message>
        <source>白光</source>
        <translation>Daylight</translation>
    </message>
    <message>
        <source>双光</source>
        <translation>Dual sensor</translation>
    </message>
    <message>
        <source>三光</source>
        <translation>Triple sensor</translation>
    </message>
    <message>
        <source>四光</source>
        <translation>Quad sensor</translation>
    </message>
    <message>
        <source>非法值</source>
        <translation>Invalid</translation>
    </message>
    <message>
        <source>待命</source>
        <translation>Standby</translation>
    </message>
    <message>
        <source>关伺服</source>
        <translation>Servo off</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Stow</translation>
    </message>
    <message>
        <source>数引</source>
        <translation>Geo guide</translation>
    </message>
    <message>
        <source>航向锁定</source>
        <translation>Hdg lock</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>垂直下视</source>
        <translation>Look down</translation>
    </message>
    <message>
        <source>陀螺自动较漂</source>
        <translation>Gyro auto drift cal.</translation>
    </message>
    <message>
        <source>陀螺温度较漂</source>
        <translation>Gyro temp. drift cal.</translation>
    </message>
    <message>
        <source>航向随动</source>
        <translation>Hdg follow</translation>
    </message>
    <message>
        <source>手动陀螺较漂</source>
        <translation>Gyro manual drift cal.</translation>
    </message>
    <message>
        <source>姿态指引</source>
        <translation>Att. guide</translation>
    </message>
    <message>
        <source>可见/红外上下分屏</source>
        <translation>Visible/IR split top/bottom</translation>
    </message>
    <message>
        <source>红外显示，可见光小窗口画中画</source>
        <translation>IR, visible PiP</translation>
    </message>
    <message>
        <source>可见光显示，红外小窗口画中画</source>
        <translation>Visible, IR PiP</translation>
    </message>
    <message>
        <source>红外/可见光左右分屏</source>
        <translation>IR/visible split left/right</translation>
    </message>
    <message>
        <source>空闲状态</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>稳定跟踪</source>
        <translation>Tracking</translation>
    </message>
    <message>
        <source>记忆跟踪</source>
        <translation>Memory tracking</translation>
    </message>
    <message>
        <source>目标丢失</source>
        <translation>Target lost</translation>
    </message>
    <message>
        <source>截获状态</source>
        <translation>Acquiring</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Fault</translation>
    </message>
    <message>
        <source>姿态指示中</source>
        <translation>Guiding</translation>
    </message>
    <message>
        <source>姿态指示完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>TF已插入</source>
        <translation>Card inserted</translation>
    </message>
    <message>
        <source>TF未插入</source>
        <translation>No card</translation>
    </message>
    <message>
        <source>正在拍照</source>
        <translation>Taking photo</translation>
    </message>
    <message>
        <source>未拍照</source>
        <translation>No photo</translation>
    </message>
    <message>
        <source>正在抓图</source>
        <translation>Grabbing</translation>
    </message>
    <message>
        <source>未抓图</source>
        <translation>No grab</translation>
    </message>
    <message>
        <source>正在连拍</source>
        <translation>Bursting</translation>
    </message>
    <message>
        <source>未连拍</source>
        <translation>No burst</translation>
    </message>
    <message>
        <source>连续抓图</source>
        <translation>Continuous grab</translation>
    </message>
    <message>
        <source>未连续抓图</source>
        <translation>No continuous grab</translation>
    </message>
    <message>
        <source>正在录像</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>未录像</source>
        <translation>Not recording</translation>
    </message>
    <message>
        <source>导入完毕</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>未成功导入</source>
        <translation>Not imported</translation>
    </message>
    <message>
        <source>已准备好</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>未准备好</source>
        <translation>Not ready</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>未保存</source>
        <translation>Not saved</translation>
    </message>
    <message>
        <source>已插卡</source>
        <translation>Card in</translation>
    </message>
    <message>
        <source>未插卡</source>
        <translation>No card</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>录像未生成：停止前没有收到图像。</source>
        <translation>No recording was made: no picture arrived before the stop.</translation>
    </message>
    <message>
        <source>配置文件中的UDP 422记录头（head_422）长%1字节，超过%2字节，未连接。</source>
        <translation>The UDP 422 record header (head_422) in the configuration file is %1 bytes long, more than %2 bytes: not connected.</translation>
    </message>
    <message>
        <source>%1“%2”无效，未连接。</source>
        <translation>%1 “%2” is not valid; not connected.</translation>
    </message>
    <message>
        <source>UDP端口打开失败（本地端口%1）!</source>
        <translation>Cannot open the UDP port (local port %1).</translation>
    </message>
    <message>
        <source>TCP连接%1失败!</source>
        <translation>TCP connection to %1 failed.</translation>
    </message>
    <message>
        <source>固件升级中 %1/%2</source>
        <translation>Firmware update %1/%2</translation>
    </message>
    <message>
        <source>固件升级正在进行（%1）。
关闭程序会中断升级，载荷固件将不完整，需重新升级。</source>
        <translation>A firmware update is in progress (%1).
Closing the program stops the update: the payload firmware will be incomplete and must be updated again.</translation>
    </message>
    <message>
        <source>中止升级并关闭</source>
        <translation>Abort Update and Close</translation>
    </message>
    <message>
        <source>等待升级完成</source>
        <translation>Wait for the Update</translation>
    </message>
    <message>
        <source>升级已中止：程序关闭（%1），请重新升级</source>
        <translation>Update aborted: the program was closed (%1); update again</translation>
    </message>
    <message>
        <source>遥测中断%1秒</source>
        <translation>Telemetry lost for %1 s</translation>
    </message>
    <message>
        <source>遥测中断：数值为最后收到的值</source>
        <translation>Telemetry lost: the values are the last ones received</translation>
    </message>
    <message>
        <source>遥测数据无法写入文件：%1
原因：%2
已保存的数据完整保留；空间恢复后写入新文件。</source>
        <translation>Telemetry data cannot be written to the file: %1
Reason: %2
The data already saved is kept whole; a new file is started once there is space again.</translation>
    </message>
    <message>
        <source>录像文件已被删除或移走</source>
        <translation>the recording file was deleted or moved away</translation>
    </message>
    <message>
        <source>录像文件夹已被删除或移走</source>
        <translation>the recording folder was deleted or moved away</translation>
    </message>
    <message>
        <source>视频%1的录像已停止：%2，无法继续写入。
%3</source>
        <translation>Video %1 stopped recording: %2, so it cannot be written any further.
%3</translation>
    </message>
    <message>
        <source>录像文件已被删除或移走：</source>
        <translation>Recording files deleted or moved away:</translation>
    </message>
    <message>
        <source>遥测文件所在的文件夹已被删除，原文件已无法写入：
%1
%2 及以前的记录在原文件中；%3 起的记录写入新文件：
%4</source>
        <translation>The folder of the telemetry files was deleted; those files can no longer be written:
%1
Records up to %2 are in those files; records from %3 on go into the new files:
%4</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>录像文件无法播放：%1
%2</source>
        <translation>The recording cannot be played: %1
%2</translation>
    </message>
    <message>
        <source>文件中没有可以显示的图像（文件不完整、已损坏或不是录像文件）。</source>
        <translation>The file holds no picture that can be shown (it is incomplete, damaged or not a recording).</translation>
    </message>
    <message>
        <source>文件不存在或无法读取。</source>
        <translation>The file does not exist or cannot be read.</translation>
    </message>
    <message>
        <source>固件升级停止 %1/%2：载荷无应答</source>
        <translation>Firmware update stopped %1/%2: the payload does not answer</translation>
    </message>
</context>
<context>
    <name>TypedFields</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>输入值为空：</source>
        <translation>Empty value: </translation>
    </message>
    <message>
        <source>输入值无效：</source>
        <translation>Not a number: </translation>
    </message>
    <message>
        <source>输入值超出范围：</source>
        <translation>Value out of range: </translation>
    </message>
    <message>
        <source>（范围：%1）</source>
        <translation> (range: %1)</translation>
    </message>
</context>
<context>
    <name>VistrelClass</name>
    <message>
        <source>俯仰角：</source>
        <translation>Pitch:</translation>
    </message>
    <message>
        <source>滚转角：</source>
        <translation>Roll:</translation>
    </message>
    <message>
        <source>航向角：</source>
        <translation>Heading:</translation>
    </message>
    <message>
        <source>GPS年：</source>
        <translation>GPS year:</translation>
    </message>
    <message>
        <source>GPS月：</source>
        <translation>GPS month:</translation>
    </message>
    <message>
        <source>GPS日：</source>
        <translation>GPS day:</translation>
    </message>
    <message>
        <source>GPS时：</source>
        <translation>GPS hour:</translation>
    </message>
    <message>
        <source>GPS分：</source>
        <translation>GPS minute:</translation>
    </message>
    <message>
        <source>GPS秒：</source>
        <translation>GPS second:</translation>
    </message>
    <message>
        <source>GPS百分秒：</source>
        <translation>GPS 1/100 s:</translation>
    </message>
    <message>
        <source>GPS经度：</source>
        <translation>GPS longitude:</translation>
    </message>
    <message>
        <source>GPS纬度：</source>
        <translation>GPS latitude:</translation>
    </message>
    <message>
        <source>定位星数：</source>
        <translation>Satellites:</translation>
    </message>
    <message>
        <source>GPS高度：</source>
        <translation>GPS altitude:</translation>
    </message>
    <message>
        <source>地速：</source>
        <translation>Ground speed:</translation>
    </message>
    <message>
        <source>北向速度：</source>
        <translation>North speed:</translation>
    </message>
    <message>
        <source>东向速度：</source>
        <translation>East speed:</translation>
    </message>
    <message>
        <source>跟踪源类型：</source>
        <translation>Tracking source:</translation>
    </message>
    <message>
        <source>姿态方位角：</source>
        <translation>Attitude azimuth:</translation>
    </message>
    <message>
        <source>姿态俯仰角：</source>
        <translation>Attitude pitch:</translation>
    </message>
    <message>
        <source>姿态横滚角：</source>
        <translation>Attitude roll:</translation>
    </message>
    <message>
        <source>中心点宽坐标：</source>
        <translation>Center X:</translation>
    </message>
    <message>
        <source>中心点高坐标：</source>
        <translation>Center Y:</translation>
    </message>
    <message>
        <source>可见光焦距：</source>
        <translation>Visible focal length:</translation>
    </message>
    <message>
        <source>可见光视场角：</source>
        <translation>Visible FOV:</translation>
    </message>
    <message>
        <source>红外焦距：</source>
        <translation>IR focal length:</translation>
    </message>
    <message>
        <source>红外视场角：</source>
        <translation>IR FOV:</translation>
    </message>
    <message>
        <source>激光测距值：</source>
        <translation>Laser range:</translation>
    </message>
    <message>
        <source>命令反馈：</source>
        <translation>Command feedback:</translation>
    </message>
    <message>
        <source>红外电子变倍：</source>
        <translation>IR digital zoom:</translation>
    </message>
    <message>
        <source>可见光电子放大：</source>
        <translation>Visible digital zoom:</translation>
    </message>
    <message>
        <source>吊舱框架方位角：</source>
        <translation>Frame azimuth:</translation>
    </message>
    <message>
        <source>吊舱框架俯仰角：</source>
        <translation>Frame pitch:</translation>
    </message>
    <message>
        <source>吊舱框架横滚角：</source>
        <translation>Frame roll:</translation>
    </message>
    <message>
        <source>TF剩余百分比：</source>
        <translation>TF card free:</translation>
    </message>
    <message>
        <source>TF卡总容量：</source>
        <translation>TF card size:</translation>
    </message>
    <message>
        <source>TF插卡状态：</source>
        <translation>TF card state:</translation>
    </message>
    <message>
        <source>拍照：</source>
        <translation>Photo:</translation>
    </message>
    <message>
        <source>视频抓图：</source>
        <translation>Video snapshot:</translation>
    </message>
    <message>
        <source>连拍：</source>
        <translation>Burst photo:</translation>
    </message>
    <message>
        <source>视频连续抓图：</source>
        <translation>Video burst:</translation>
    </message>
    <message>
        <source>录像状态：</source>
        <translation>Recording:</translation>
    </message>
    <message>
        <source>文件命名：</source>
        <translation>File naming:</translation>
    </message>
    <message>
        <source>当前图像反馈：</source>
        <translation>Current image:</translation>
    </message>
    <message>
        <source>载荷类型：</source>
        <translation>Payload type:</translation>
    </message>
    <message>
        <source>红外机芯：</source>
        <translation>IR core:</translation>
    </message>
    <message>
        <source>可见光机芯：</source>
        <translation>Visible core:</translation>
    </message>
    <message>
        <source>陀螺仪：</source>
        <translation>Gyroscope:</translation>
    </message>
    <message>
        <source>角度传感器：</source>
        <translation>Angle sensor:</translation>
    </message>
    <message>
        <source>电机：</source>
        <translation>Motors:</translation>
    </message>
    <message>
        <source>压缩：</source>
        <translation>Encoder:</translation>
    </message>
    <message>
        <source>综合控制：</source>
        <translation>Main board:</translation>
    </message>
    <message>
        <source>吊舱准备状态：</source>
        <translation>Pod ready:</translation>
    </message>
    <message>
        <source>红外伪彩：</source>
        <translation>IR palette:</translation>
    </message>
    <message>
        <source>红外图像增强：</source>
        <translation>IR enhancement:</translation>
    </message>
    <message>
        <source>当前载荷版本：</source>
        <translation>Payload version:</translation>
    </message>
    <message>
        <source>目标定位经度：</source>
        <translation>Target longitude:</translation>
    </message>
    <message>
        <source>目标定位纬度：</source>
        <translation>Target latitude:</translation>
    </message>
    <message>
        <source>目标海拔高度：</source>
        <translation>Target altitude:</translation>
    </message>
    <message>
        <source>姿态指示完成反馈：</source>
        <translation>Attitude guide done:</translation>
    </message>
    <message>
        <source>目标宽：</source>
        <translation>Target width:</translation>
    </message>
    <message>
        <source>目标高：</source>
        <translation>Target height:</translation>
    </message>
    <message>
        <source>目标类型：</source>
        <translation>Target type:</translation>
    </message>
    <message>
        <source>跟踪状态：</source>
        <translation>Tracking state:</translation>
    </message>
    <message>
        <source>最高温：</source>
        <translation>Max temperature:</translation>
    </message>
    <message>
        <source>配置保存：</source>
        <translation>Settings saved:</translation>
    </message>
    <message>
        <source>伺服状态：</source>
        <translation>Servo state:</translation>
    </message>
    <message>
        <source>超温报警：</source>
        <translation>Over-temp alarm:</translation>
    </message>
    <message>
        <source>红点指示：</source>
        <translation>Red dot:</translation>
    </message>
    <message>
        <source>窗口除雾：</source>
        <translation>Window defog:</translation>
    </message>
    <message>
        <source>驱动器温度：</source>
        <translation>Driver temp.:</translation>
    </message>
    <message>
        <source>控制</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>归中</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>姿态指引</source>
        <translation>Att. guide</translation>
    </message>
    <message>
        <source>数字引导</source>
        <translation>Digital guide</translation>
    </message>
    <message>
        <source>方位：</source>
        <translation>Az:</translation>
    </message>
    <message>
        <source>俯仰：</source>
        <translation>Pitch:</translation>
    </message>
    <message>
        <source>航向随动</source>
        <translation>Hdg follow</translation>
    </message>
    <message>
        <source>航向锁定</source>
        <translation>Hdg lock</translation>
    </message>
    <message>
        <source>镜头收藏</source>
        <translation>Stow</translation>
    </message>
    <message>
        <source>垂直下视</source>
        <translation>Look down</translation>
    </message>
    <message>
        <source>关伺服</source>
        <translation>Servo off</translation>
    </message>
    <message>
        <source>速度：</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>框架</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>陀螺</source>
        <translation>Gyro</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>检测跟踪</source>
        <translation>Detection and Tracking</translation>
    </message>
    <message>
        <source>模板大小：</source>
        <translation>Template:</translation>
    </message>
    <message>
        <source>检测框：</source>
        <translation>Box:</translation>
    </message>
    <message>
        <source>跟踪联动：</source>
        <translation>Track link:</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>视频切换</source>
        <translation>Switch video</translation>
    </message>
    <message>
        <source>开始录像</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>单次抓图</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>双光同视场</source>
        <translation>Same FOV</translation>
    </message>
    <message>
        <source>可见光</source>
        <translation>Visible Light</translation>
    </message>
    <message>
        <source>变倍+</source>
        <translation>Zoom+</translation>
    </message>
    <message>
        <source>调焦+</source>
        <translation>Focus+</translation>
    </message>
    <message>
        <source>调焦-</source>
        <translation>Focus-</translation>
    </message>
    <message>
        <source>变倍-</source>
        <translation>Zoom-</translation>
    </message>
    <message>
        <source>对比度-</source>
        <translation>Contrast-</translation>
    </message>
    <message>
        <source>对比度+</source>
        <translation>Contrast+</translation>
    </message>
    <message>
        <source>亮度-</source>
        <translation>Bright-</translation>
    </message>
    <message>
        <source>亮度+</source>
        <translation>Bright+</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>自动对焦</source>
        <translation>Autofocus</translation>
    </message>
    <message>
        <source>增益+</source>
        <translation>Gain+</translation>
    </message>
    <message>
        <source>透雾：</source>
        <translation>Defog:</translation>
    </message>
    <message>
        <source>自动增益</source>
        <translation>Auto gain</translation>
    </message>
    <message>
        <source>增益-</source>
        <translation>Gain-</translation>
    </message>
    <message>
        <source>夜间模式：</source>
        <translation>Night:</translation>
    </message>
    <message>
        <source>电子稳像：</source>
        <translation>Stabilizer:</translation>
    </message>
    <message>
        <source>窗口除雾</source>
        <translation>Win defog</translation>
    </message>
    <message>
        <source>红外</source>
        <translation>Infrared</translation>
    </message>
    <message>
        <source>电子变倍</source>
        <translation>Digital zoom</translation>
    </message>
    <message>
        <source>背景补偿</source>
        <translation>BG correct</translation>
    </message>
    <message>
        <source>快门补偿</source>
        <translation>Shutter corr.</translation>
    </message>
    <message>
        <source>伪彩：</source>
        <translation>Palette:</translation>
    </message>
    <message>
        <source>图像增强：</source>
        <translation>Enhance:</translation>
    </message>
    <message>
        <source>激光</source>
        <translation>Laser</translation>
    </message>
    <message>
        <source>单次测距</source>
        <translation>Range once</translation>
    </message>
    <message>
        <source>停止测距</source>
        <translation>Stop ranging</translation>
    </message>
    <message>
        <source>连续测距</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>秒/次</source>
        <translation>s/shot</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>时间同步</source>
        <translation>Time sync</translation>
    </message>
    <message>
        <source>载荷使能：</source>
        <translation>Enable:</translation>
    </message>
    <message>
        <source>载荷休眠：</source>
        <translation>Sleep:</translation>
    </message>
    <message>
        <source>显示模式：</source>
        <translation>Display:</translation>
    </message>
    <message>
        <source>OSD显示：</source>
        <translation>OSD:</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP addr:</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>跟踪</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>编号跟踪：</source>
        <translation>Track by ID:</translation>
    </message>
    <message>
        <source>自动跟踪：</source>
        <translation>Auto track:</translation>
    </message>
    <message>
        <source>模板宽：</source>
        <translation>Tmpl. width:</translation>
    </message>
    <message>
        <source>自定义
模板设置</source>
        <translation>Custom
template</translation>
    </message>
    <message>
        <source>模板高：</source>
        <translation>Tmpl. height:</translation>
    </message>
    <message>
        <source>AI检测</source>
        <translation>AI Detection</translation>
    </message>
    <message>
        <source>可见</source>
        <translation>Visible</translation>
    </message>
    <message>
        <source>常规检测</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>兴趣区域</source>
        <translation>ROI</translation>
    </message>
    <message>
        <source>分块遍历</source>
        <translation>Tiled</translation>
    </message>
    <message>
        <source>检测
方式
设置</source>
        <translation>Set
mode</translation>
    </message>
    <message>
        <source>兴趣坐标设置</source>
        <translation>Set ROI</translation>
    </message>
    <message>
        <source>像素</source>
        <translation>px</translation>
    </message>
    <message>
        <source>中心：</source>
        <translation>Center:</translation>
    </message>
    <message>
        <source>范围：</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>俯仰扫描设置</source>
        <translation>Set pitch scan</translation>
    </message>
    <message>
        <source>方位扫描设置</source>
        <translation>Set azimuth scan</translation>
    </message>
    <message>
        <source>执行扫描</source>
        <translation>Run scan</translation>
    </message>
    <message>
        <source>角度：</source>
        <translation>Angle:</translation>
    </message>
    <message>
        <source>地理联动</source>
        <translation>Geo Link</translation>
    </message>
    <message>
        <source>海拔：</source>
        <translation>Alt:</translation>
    </message>
    <message>
        <source>地理指引</source>
        <translation>Geo guide</translation>
    </message>
    <message>
        <source>经度：</source>
        <translation>Lon:</translation>
    </message>
    <message>
        <source>地理跟踪</source>
        <translation>Geo track</translation>
    </message>
    <message>
        <source>纬度：</source>
        <translation>Lat:</translation>
    </message>
    <message>
        <source>位置：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>焦距设置</source>
        <translation>Focal Length</translation>
    </message>
    <message>
        <source>可见焦距：</source>
        <translation>Visible focal:</translation>
    </message>
    <message>
        <source>激光照射器</source>
        <translation>Laser Illuminator</translation>
    </message>
    <message>
        <source>照射频率：</source>
        <translation>Frequency:</translation>
    </message>
    <message>
        <source>照射：</source>
        <translation>Illuminate:</translation>
    </message>
    <message>
        <source>红外报警</source>
        <translation>IR Alarm</translation>
    </message>
    <message>
        <source>阈值：</source>
        <translation>Threshold:</translation>
    </message>
    <message>
        <source>温度报警/阈值检测：</source>
        <translation>Temp. alarm / threshold:</translation>
    </message>
    <message>
        <source>toolBar_2</source>
        <translation>Toolbar 2</translation>
    </message>
    <message>
        <source>工具栏1</source>
        <translation>Toolbar 1</translation>
    </message>
    <message>
        <source>打开录像</source>
        <translation>Open Recording</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>视频窗口1</source>
        <translation>Video Window 1</translation>
    </message>
    <message>
        <source>视频窗口2</source>
        <translation>Video Window 2</translation>
    </message>
    <message>
        <source>播放窗口2</source>
        <translation>Video Window 2</translation>
    </message>
    <message>
        <source>视频窗口左右分屏</source>
        <translation>Side by Side</translation>
    </message>
    <message>
        <source>视频窗口上下分屏</source>
        <translation>Top and Bottom</translation>
    </message>
    <message>
        <source>实时数据分析</source>
        <translation>Live Data Analysis</translation>
    </message>
    <message>
        <source>设置遥测信息</source>
        <translation>Set Telemetry</translation>
    </message>
    <message>
        <source>地图</source>
        <translation>Map</translation>
    </message>
</context>
<context>
    <name>dialogSettings</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device info</translation>
    </message>
    <message>
        <source>设备型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation>Serial no.:</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>跟踪器：</source>
        <translation>Tracker:</translation>
    </message>
    <message>
        <source>图像FPGA：</source>
        <translation>Image FPGA:</translation>
    </message>
    <message>
        <source>通讯控制：</source>
        <translation>Comm control:</translation>
    </message>
    <message>
        <source>伺服控制：</source>
        <translation>Servo control:</translation>
    </message>
    <message>
        <source>电机驱动：</source>
        <translation>Motor driver:</translation>
    </message>
    <message>
        <source>SBUS通道设置</source>
        <translation>SBUS channels</translation>
    </message>
    <message>
        <source>吊舱方位转动</source>
        <translation>Pod azimuth</translation>
    </message>
    <message>
        <source>摇杆</source>
        <translation>Stick</translation>
    </message>
    <message>
        <source>反向</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>吊舱俯仰转动</source>
        <translation>Pod pitch</translation>
    </message>
    <message>
        <source>跟踪方位修正</source>
        <translation>Track az. trim</translation>
    </message>
    <message>
        <source>跟踪俯仰修正</source>
        <translation>Track pitch trim</translation>
    </message>
    <message>
        <source>红外调色板/激光测距</source>
        <translation>IR palette/Laser range</translation>
    </message>
    <message>
        <source>三段开关</source>
        <translation>3-pos switch</translation>
    </message>
    <message>
        <source>视频循环切换</source>
        <translation>Video cycle</translation>
    </message>
    <message>
        <source>二段开关</source>
        <translation>2-pos switch</translation>
    </message>
    <message>
        <source>拍照/录像</source>
        <translation>Photo/Record</translation>
    </message>
    <message>
        <source>跟踪</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>红外变倍/可见光变倍</source>
        <translation>IR zoom/Visible zoom</translation>
    </message>
    <message>
        <source>吊舱工作模式</source>
        <translation>Pod work mode</translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation>Factory reset</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>摇杆设置</source>
        <translation>Joystick</translation>
    </message>
    <message>
        <source>启用摇杆</source>
        <translation>Enable joystick</translation>
    </message>
    <message>
        <source>灵敏度：</source>
        <translation>Sensitivity:</translation>
    </message>
    <message>
        <source>方位取反</source>
        <translation>Invert azimuth</translation>
    </message>
    <message>
        <source>俯仰取反</source>
        <translation>Invert pitch</translation>
    </message>
    <message>
        <source>按键功能</source>
        <translation>Button functions</translation>
    </message>
    <message>
        <source>显示/隐藏</source>
        <translation>Show/Hide</translation>
    </message>
    <message>
        <source>全屏OSD</source>
        <translation>Full OSD</translation>
    </message>
    <message>
        <source>中心十字丝</source>
        <translation>Center cross</translation>
    </message>
    <message>
        <source>姿态角</source>
        <translation>Attitude</translation>
    </message>
    <message>
        <source>脱靶量</source>
        <translation>Miss distance</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>视场角</source>
        <translation>Field of view</translation>
    </message>
    <message>
        <source>红外测温信息</source>
        <translation>IR temperature</translation>
    </message>
    <message>
        <source>滚转角</source>
        <translation>Roll</translation>
    </message>
    <message>
        <source>载荷信息</source>
        <translation>Payload info</translation>
    </message>
    <message>
        <source>可见光</source>
        <translation>Visible Light</translation>
    </message>
    <message>
        <source>红外</source>
        <translation>IR</translation>
    </message>
    <message>
        <source>激光测距</source>
        <translation>Laser range</translation>
    </message>
    <message>
        <source>TF卡</source>
        <translation>TF card</translation>
    </message>
    <message>
        <source>激光照射</source>
        <translation>Laser illum.</translation>
    </message>
    <message>
        <source>目标GPS</source>
        <translation>Target GPS</translation>
    </message>
    <message>
        <source>热点追踪</source>
        <translation>Hotspot track</translation>
    </message>
    <message>
        <source>指北箭头</source>
        <translation>North arrow</translation>
    </message>
    <message>
        <source>标尺</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>地理坐标</source>
        <translation>Geo coords</translation>
    </message>
    <message>
        <source>MGRS坐标</source>
        <translation>MGRS coords</translation>
    </message>
    <message>
        <source>GPS以小数显示</source>
        <translation>GPS in decimal</translation>
    </message>
    <message>
        <source>GPS度分秒显示</source>
        <translation>GPS in DMS</translation>
    </message>
    <message>
        <source>颜色和语言</source>
        <translation>Color and language</translation>
    </message>
    <message>
        <source>颜色：</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>语言：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>刷新和保存</source>
        <translation>Refresh and save</translation>
    </message>
    <message>
        <source>视频和照片</source>
        <translation>Video and photos</translation>
    </message>
    <message>
        <source>本地录像：</source>
        <translation>Local video:</translation>
    </message>
    <message>
        <source>更改目录</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>本地拍照：</source>
        <translation>Local photos:</translation>
    </message>
    <message>
        <source>录像保存间隔：</source>
        <translation>Record interval:</translation>
    </message>
    <message>
        <source>分钟</source>
        <translation>min</translation>
    </message>
    <message>
        <source>遥测数据</source>
        <translation>Telemetry</translation>
    </message>
    <message>
        <source>遥测数据：</source>
        <translation>Telemetry:</translation>
    </message>
    <message>
        <source>遥测保存间隔：</source>
        <translation>Save interval:</translation>
    </message>
    <message>
        <source>遥测保存选项：</source>
        <translation>Save options:</translation>
    </message>
    <message>
        <source>原始数据</source>
        <translation>Raw data</translation>
    </message>
    <message>
        <source>框架角</source>
        <translation>Frame angles</translation>
    </message>
    <message>
        <source>跟踪偏差</source>
        <translation>Track offset</translation>
    </message>
    <message>
        <source>视频设置</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>解码方式：</source>
        <translation>Decoder:</translation>
    </message>
    <message>
        <source>默认播放窗口：</source>
        <translation>Default window:</translation>
    </message>
    <message>
        <source>窗口1</source>
        <translation>Window 1</translation>
    </message>
    <message>
        <source>窗口2</source>
        <translation>Window 2</translation>
    </message>
    <message>
        <source>左右分屏</source>
        <translation>Split left/right</translation>
    </message>
    <message>
        <source>上下分屏</source>
        <translation>Split top/bottom</translation>
    </message>
    <message>
        <source>启动自动播放视频</source>
        <translation>Auto-play video on start</translation>
    </message>
    <message>
        <source>显示帧频率和码率</source>
        <translation>Show frame rate and bitrate</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>编码：</source>
        <translation>Encoding:</translation>
    </message>
    <message>
        <source>码率：</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>语言和主题</source>
        <translation>Language and theme</translation>
    </message>
    <message>
        <source>主题：</source>
        <translation>Theme:</translation>
    </message>
    <message>
        <source>通讯协议</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>协议类型：</source>
        <translation>Protocol type:</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>周期</source>
        <translation>Periodic</translation>
    </message>
    <message>
        <source>周期发送遥测数据</source>
        <translation>Send telemetry periodically</translation>
    </message>
    <message>
        <source>平台类型</source>
        <translation>Platform type</translation>
    </message>
    <message>
        <source>伺服框架：</source>
        <translation>Servo frame:</translation>
    </message>
    <message>
        <source>两轴</source>
        <translation>2-axis</translation>
    </message>
    <message>
        <source>三轴</source>
        <translation>3-axis</translation>
    </message>
    <message>
        <source>扩展</source>
        <translation>Extended</translation>
    </message>
    <message>
        <source>存储文件夹命名：</source>
        <translation>Folder naming:</translation>
    </message>
    <message>
        <source>以时间</source>
        <translation>By time</translation>
    </message>
    <message>
        <source>以设置</source>
        <translation>By setting</translation>
    </message>
    <message>
        <source>自定义字符串：</source>
        <translation>Custom string:</translation>
    </message>
    <message>
        <source>x坐标</source>
        <translation>X</translation>
    </message>
    <message>
        <source>y坐标</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>透传接收</source>
        <translation>Passthrough receive</translation>
    </message>
    <message>
        <source>接收清屏</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>透传发送</source>
        <translation>Passthrough send</translation>
    </message>
    <message>
        <source>最近发送：</source>
        <translation>Recent:</translation>
    </message>
    <message>
        <source>载荷：</source>
        <translation>Payload:</translation>
    </message>
    <message>
        <source>载荷编号：</source>
        <translation>Payload no.:</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>固件升级</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>升级模块：</source>
        <translation>Module:</translation>
    </message>
    <message>
        <source>状态信息：</source>
        <translation>Status info:</translation>
    </message>
    <message>
        <source>清屏</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>进入固件升级
模式</source>
        <translation>Enter firmware
update mode</translation>
    </message>
    <message>
        <source>烧写程序：</source>
        <translation>Program file:</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>状态：</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>进度：</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>dlgPlot</name>
    <message>
        <source>跟踪转台实时数据分析</source>
        <translation>Gimbal real-time data analysis</translation>
    </message>
    <message>
        <source>框架角</source>
        <translation>Frame angle</translation>
    </message>
    <message>
        <source>方位角</source>
        <translation>Azimuth</translation>
    </message>
    <message>
        <source>俯仰角</source>
        <translation>Pitch</translation>
    </message>
    <message>
        <source>横滚角</source>
        <translation>Roll</translation>
    </message>
    <message>
        <source>姿态角</source>
        <translation>Attitude angle</translation>
    </message>
    <message>
        <source>跟踪偏差</source>
        <translation>Tracking offset</translation>
    </message>
    <message>
        <source>宽方向</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高方向</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>刷新频率：</source>
        <translation>Refresh rate:</translation>
    </message>
    <message>
        <source>显示数值</source>
        <translation>Show values</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>保存遥测数据</source>
        <translation>Save telemetry</translation>
    </message>
</context>
<context>
    <name>ui_connection</name>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>视频连接</source>
        <translation>Video Streams</translation>
    </message>
    <message>
        <source>流类型：</source>
        <translation>Stream:</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>播放URL：</source>
        <translation>Play URL:</translation>
    </message>
    <message>
        <source>显示窗口1：</source>
        <translation>Window 1:</translation>
    </message>
    <message>
        <source>显示窗口2：</source>
        <translation>Window 2:</translation>
    </message>
    <message>
        <source>串口控制</source>
        <translation>Serial Control</translation>
    </message>
    <message>
        <source>串口号：</source>
        <translation>Serial port:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>网络控制</source>
        <translation>Network Control</translation>
    </message>
    <message>
        <source>设备端口：</source>
        <translation>Device port:</translation>
    </message>
    <message>
        <source>设备IP：</source>
        <translation>Device IP:</translation>
    </message>
    <message>
        <source>本地端口：</source>
        <translation>Local port:</translation>
    </message>
    <message>
        <source>本地IP：</source>
        <translation>Local IP:</translation>
    </message>
    <message>
        <source>外接惯导</source>
        <translation>External INS</translation>
    </message>
</context>
<context>
    <name>ui_sei_info</name>
    <message>
        <source>遥测信息</source>
        <translation>Telemetry Information</translation>
    </message>
    <message>
        <source>无人机编号：</source>
        <translation>UAV ID:</translation>
    </message>
    <message>
        <source>飞机剩余电量（%）：</source>
        <translation>Battery left (%):</translation>
    </message>
    <message>
        <source>剩余续航时间（分）：</source>
        <translation>Endurance left (min):</translation>
    </message>
    <message>
        <source>已飞行时间（分）：</source>
        <translation>Flight time (min):</translation>
    </message>
    <message>
        <source>载机航向角（°）：</source>
        <translation>Aircraft heading (°):</translation>
    </message>
    <message>
        <source>载机俯仰角（°）：</source>
        <translation>Aircraft pitch (°):</translation>
    </message>
    <message>
        <source>载机滚转角（°）：</source>
        <translation>Aircraft roll (°):</translation>
    </message>
    <message>
        <source>吊舱方位角（°）：</source>
        <translation>Pod azimuth (°):</translation>
    </message>
    <message>
        <source>吊舱俯仰角（°）：</source>
        <translation>Pod pitch (°):</translation>
    </message>
    <message>
        <source>吊舱滚转角（°）：</source>
        <translation>Pod roll (°):</translation>
    </message>
    <message>
        <source>目标距离（米）：</source>
        <translation>Target range (m):</translation>
    </message>
    <message>
        <source>可见光视场角（°）：</source>
        <translation>Visible FOV (°):</translation>
    </message>
    <message>
        <source>红外视场角（°）：</source>
        <translation>IR FOV (°):</translation>
    </message>
    <message>
        <source>图像跟踪模式：</source>
        <translation>Image tracking mode:</translation>
    </message>
    <message>
        <source>超温报警设置值（℃）：</source>
        <translation>Over-temp threshold (℃):</translation>
    </message>
    <message>
        <source>超温报警标志：</source>
        <translation>Over-temp alarm:</translation>
    </message>
    <message>
        <source>日期：</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>时间：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>载机经度（°）：</source>
        <translation>Aircraft longitude (°):</translation>
    </message>
    <message>
        <source>载机纬度（°）：</source>
        <translation>Aircraft latitude (°):</translation>
    </message>
    <message>
        <source>载机海拔高度（米）：</source>
        <translation>Aircraft altitude (m):</translation>
    </message>
    <message>
        <source>载机对地高度（米）：</source>
        <translation>Height above ground (m):</translation>
    </message>
    <message>
        <source>载机水平速度（m/s）：</source>
        <translation>Horizontal speed (m/s):</translation>
    </message>
    <message>
        <source>载机垂直速度（m/s）：</source>
        <translation>Vertical speed (m/s):</translation>
    </message>
    <message>
        <source>图像中心经度（°）：</source>
        <translation>Image center longitude (°):</translation>
    </message>
    <message>
        <source>图像中心纬度（°）：</source>
        <translation>Image center latitude (°):</translation>
    </message>
    <message>
        <source>图像中心海拔高度（米）：</source>
        <translation>Image center altitude (m):</translation>
    </message>
    <message>
        <source>跟踪框左上角X坐标：</source>
        <translation>Track box left X:</translation>
    </message>
    <message>
        <source>跟踪框左上角Y坐标：</source>
        <translation>Track box top Y:</translation>
    </message>
    <message>
        <source>跟踪框宽度：</source>
        <translation>Track box width:</translation>
    </message>
    <message>
        <source>跟踪框高度：</source>
        <translation>Track box height:</translation>
    </message>
    <message>
        <source>当前图像中心测温值（℃）：</source>
        <translation>Image center temp. (℃):</translation>
    </message>
    <message>
        <source>录制视频流</source>
        <translation>Record Stream</translation>
    </message>
</context>
<context>
    <name>ui_telemetry_info</name>
    <message>
        <source>设置遥测信息</source>
        <translation>Set Telemetry</translation>
    </message>
    <message>
        <source>俯仰角：</source>
        <translation>Pitch:</translation>
    </message>
    <message>
        <source>滚转角：</source>
        <translation>Roll:</translation>
    </message>
    <message>
        <source>航向角：</source>
        <translation>Heading:</translation>
    </message>
    <message>
        <source>高度：</source>
        <translation>Altitude:</translation>
    </message>
    <message>
        <source>经度：</source>
        <translation>Longitude:</translation>
    </message>
    <message>
        <source>纬度：</source>
        <translation>Latitude:</translation>
    </message>
    <message>
        <source>地速：</source>
        <translation>Ground speed:</translation>
    </message>
    <message>
        <source>北向速度：</source>
        <translation>N speed:</translation>
    </message>
    <message>
        <source>东向速度：</source>
        <translation>E speed:</translation>
    </message>
    <message>
        <source>定位星数：</source>
        <translation>Satellites:</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
</context>
<context>
    <name>MyLocateDialogUi</name>
    <message>
        <source>经度：</source>
        <translation>Lon:</translation>
    </message>
    <message>
        <source>纬度：</source>
        <translation>Lat:</translation>
    </message>
    <message>
        <source>海拔：</source>
        <translation>Alt:</translation>
    </message>
    <message>
        <source>地理指引</source>
        <translation>Geo guide</translation>
    </message>
    <message>
        <source>地理跟踪</source>
        <translation>Geo track</translation>
    </message>
    <message>
        <source>定位</source>
        <translation>Locate</translation>
    </message>
    <message>
        <source>半径（米）：</source>
        <translation>Radius (m):</translation>
    </message>
    <message>
        <source>标识</source>
        <translation>Mark</translation>
    </message>
</context>
<context>
    <name>QMapWidget</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
</context>
</TS>
