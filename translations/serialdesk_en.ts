<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ConfigReader</name>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>%1 第 %2 页</source>
        <translation>%1 page %2</translation>
    </message>
    <message>
        <source>%1 第 %2 页第 %3 项</source>
        <translation>%1 page %2 row %3</translation>
    </message>
    <message>
        <source>配置文件第 %1 行：%2</source>
        <translation>config.xml line %1: %2</translation>
    </message>
    <message>
        <source>配置文件中没有根元素 &lt;%1&gt;</source>
        <translation>config.xml has no root element &lt;%1&gt;</translation>
    </message>
    <message>
        <source>根元素应为 &lt;%1&gt;，实际是 %2</source>
        <translation>the root element should be &lt;%1&gt;, not %2</translation>
    </message>
    <message>
        <source>元素 %1 下缺少元素 &lt;%2&gt;</source>
        <translation>element %1 lacks the element &lt;%2&gt;</translation>
    </message>
    <message>
        <source>元素 %1 缺少属性 %2</source>
        <translation>element %1 lacks the attribute %2</translation>
    </message>
    <message>
        <source>元素 %1 的属性 %2 的值 %3 不是整数</source>
        <translation>element %1: attribute %2 = %3 is not an integer</translation>
    </message>
    <message>
        <source>元素 %1 的属性 %2 的值 %3 超出 32 位整数范围（-2147483648～2147483647）</source>
        <translation>element %1: attribute %2 = %3 is outside the 32-bit range (-2147483648 to 2147483647)</translation>
    </message>
    <message>
        <source>元素 %1 的子元素之间有多余的文本 %2（这里只能有元素和注释）</source>
        <translation>element %1 has stray text %2 between its children (only elements and comments may stand there)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 addr 的值 %2 构成的数值标签名 %3 不是合法的标识符（须以字母或 _ 开头，其后只能是字母、数字或 _）</source>
        <translation>element %1: addr = %2 makes the value label name %3, which is not an identifier (a letter or _, then letters, digits or _)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 addr 的值 %2 构成的数值标签名 %3 与第 %4 行的 %5 重复（不区分大小写）</source>
        <translation>element %1: addr = %2 makes the value label name %3, the same as %5 on line %4 (ignoring case)</translation>
    </message>
    <message>
        <source>无法读取配置文件 &quot;%1&quot;：%2</source>
        <translation>cannot read the config file &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>ParamCommands</name>
    <message>
        <source>参数不能为空</source>
        <translation>The value must not be empty</translation>
    </message>
    <message>
        <source>参数中不可包含空格</source>
        <translation>The value must not contain blanks</translation>
    </message>
</context>
<context>
    <name>PortInfo</name>
    <message>
        <source>制造商：%1</source>
        <translation>Manufacturer: %1</translation>
    </message>
    <message>
        <source>序列号：%1</source>
        <translation>Serial number: %1</translation>
    </message>
    <message>
        <source>固定名称：%1</source>
        <translation>Stable name: %1</translation>
    </message>
    <message>
        <source>%1 的固定名称：拔出后重新插入，即使设备号变了也能找到同一个适配器。</source>
        <translation>Stable name of %1: finds the same adapter when it is plugged in again, even under another device number.</translation>
    </message>
</context>
<context>
    <name>SerialWorker</name>
    <message>
        <source>Device disconnected (read failed)</source>
        <translation>Device disconnected (read failed)</translation>
    </message>
</context>
<context>
    <name>TForm_Main</name>
    <message>
        <source>连接端口</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开端口</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>加载图片%1banner.jpg时发生错误图片大小952*95</source>
        <translation>Could not load the picture %1banner.jpg (picture size 952*95)</translation>
    </message>
    <message>
        <source>未发现配置文件%1</source>
        <translation>Configuration file not found: %1</translation>
    </message>
    <message>
        <source>配置文件 %1 不是有效的 XML：
%2
（第 %3 行，第 %4 列）</source>
        <translation>The configuration file %1 is not valid XML:
%2
(line %3, column %4)</translation>
    </message>
    <message>
        <source>波特率“%1”不是有效的整数</source>
        <translation>Baud rate &quot;%1&quot; is not a valid integer</translation>
    </message>
    <message>
        <source>波特率“%1”无效：波特率必须是正整数</source>
        <translation>Baud rate &quot;%1&quot; is invalid: it must be a positive integer</translation>
    </message>
    <message>
        <source>
（当前用户可能需要加入 dialout 组）</source>
        <translation>
(the user may need to join the dialout group)</translation>
    </message>
    <message>
        <source>端口 %1 已断开</source>
        <translation>Port %1 was disconnected</translation>
    </message>
    <message>
        <source>：%1</source>
        <translation>: %1</translation>
    </message>
    <message>
        <source>
端口恢复后将自动重新连接；点击“断开端口”停止等待。</source>
        <translation>
The port reconnects when it comes back; click &quot;Disconnect&quot; to stop waiting.</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>“%1”的换算系数“%2”不是有效的数字，该值无法显示。</source>
        <translation>The scaling &quot;%2&quot; of &quot;%1&quot; is not a valid number; the value cannot be shown.</translation>
    </message>
    <message>
        <source>   版本：</source>
        <translation>   Version: </translation>
    </message>
    <message>
        <source>  最后编译于：</source>
        <translation>  Built: </translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud:</translation>
    </message>
    <message>
        <source>数据收发</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>显示时间</source>
        <translation>Show time</translation>
    </message>
    <message>
        <source>自动清空</source>
        <translation>Auto clear</translation>
    </message>
    <message>
        <source>字符串</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>16进制</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>清空接收区</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>发送</source>
        <comment>send lamp</comment>
        <translation>TX</translation>
    </message>
    <message>
        <source>接收</source>
        <comment>receive lamp</comment>
        <translation>RX</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>常用指令：</source>
        <translation>Common:</translation>
    </message>
    <message>
        <source>动态指令</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>固定指令</source>
        <translation>Commands</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>Instructions</translation>
    </message>
    <message>
        <source>使用说明%1</source>
        <translation>Instructions %1</translation>
    </message>
    <message>
        <source>自动读取</source>
        <translation>Auto read</translation>
    </message>
    <message>
        <source>%1打开错误</source>
        <translation>Cannot open %1</translation>
    </message>
    <message>
        <source>请确认存在此端口或未被其它程序占用</source>
        <translation>Check that the port exists and that no other program is using it</translation>
    </message>
</context>
<context>
    <name>csv</name>
    <message>
        <source>文件不是 UTF-8 文本</source>
        <translation>The file is not UTF-8 text</translation>
    </message>
    <message>
        <source>第 %1 行：未加引号的字段中有引号</source>
        <translation>line %1: a quote inside an unquoted field</translation>
    </message>
    <message>
        <source>第 %1 行：引号结束后还有文字</source>
        <translation>line %1: text after a closing quote</translation>
    </message>
    <message>
        <source>第 %1 行：引号没有结束</source>
        <translation>line %1: a quote is not closed</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>串口设备调试工具：参数读写、固定指令、MODBUS 自动读取和串口终端。
界面语言随系统（LANGUAGE、LC_ALL、LC_MESSAGES、LANG）：英语时为英文，否则为中文。</source>
        <translation>Serial device tool: parameters, fixed commands, MODBUS auto-read and a serial terminal.
The window speaks English when the system&apos;s language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is English, otherwise Chinese.</translation>
    </message>
    <message>
        <source>显示此帮助并退出。</source>
        <translation>Show this help and exit.</translation>
    </message>
    <message>
        <source>显示版本并退出。</source>
        <translation>Show the version and exit.</translation>
    </message>
    <message>
        <source>界面语言：zh（中文）或 en（英文），不随系统。</source>
        <translation>Window language: zh (Chinese) or en (English), whatever the system&apos;s.</translation>
    </message>
    <message>
        <source>--lang 只接受 zh 或 en，而不是“%1”。</source>
        <translation>--lang takes zh or en, not &quot;%1&quot;.</translation>
    </message>
</context>
</TS>
