<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ConfigCheck</name>
    <message>
        <source>XML 格式错误：%1</source>
        <translation>XML not well-formed: %1</translation>
    </message>
    <message>
        <source>%1：没有发现错误</source>
        <translation>%1: no faults</translation>
    </message>
    <message numerus="yes">
        <source>%1：%n 处错误，第 %2 行之后无法检查</source>
        <translation>
            <numerusform>%1: %n fault, nothing after line %2 could be checked</numerusform>
            <numerusform>%1: %n faults, nothing after line %2 could be checked</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1：%n 处错误</source>
        <translation>
            <numerusform>%1: %n fault</numerusform>
            <numerusform>%1: %n faults</numerusform>
        </translation>
    </message>
    <message>
        <source>警告：%1</source>
        <translation>Warning: %1</translation>
    </message>
    <message numerus="yes">
        <source>，%n 处警告</source>
        <translation>
            <numerusform>, %n warning</numerusform>
            <numerusform>, %n warnings</numerusform>
        </translation>
    </message>
</context>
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
    <message>
        <source>元素 %1 的属性 regLen 的值 %2 超出一次读取能请求的寄存器数（0～%3）</source>
        <translation>element %1: regLen = %2 asks for more registers than one read can (0 to %3)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 funcCode 的值 %2 不是可用的功能码（3：读保持寄存器，4：读输入寄存器）</source>
        <translation>element %1: funcCode = %2 is not a usable function code (3: holding registers, 4: input registers)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 dataType 的值 %2 不是可用的数据类型（可用：%3）</source>
        <translation>element %1: dataType = %2 is not a usable data type (usable: %3)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 byteOrder 的值 %2 只用于 32 位的数据类型（uint32、int32、float32），而 dataType 是 %3</source>
        <translation>element %1: byteOrder = %2 is only for 32-bit data types (uint32, int32, float32), but dataType is %3</translation>
    </message>
    <message>
        <source>元素 %1 的属性 byteOrder 的值 %2 不是可用的字节顺序（可用：%3）</source>
        <translation>element %1: byteOrder = %2 is not a usable byte order (usable: %3)</translation>
    </message>
    <message>
        <source>%1～%2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>本页不读取寄存器（regLen 为 %1）</source>
        <translation>the page reads no registers (regLen is %1)</translation>
    </message>
    <message>
        <source>本页读取寄存器 %1～%2</source>
        <translation>the page reads registers %1 to %2</translation>
    </message>
    <message>
        <source>元素 %1 的属性 addr 的值 %2：该项的寄存器 %3 不在本页读取的范围内，%4</source>
        <translation>element %1: addr = %2: its register %3 is outside what the page reads; %4</translation>
    </message>
    <message>
        <source>元素 %1 的属性 addr 的值 %2：寄存器 %3 已由第 %4 行的项使用，同一页的两项不能共用寄存器</source>
        <translation>element %1: addr = %2: register %3 is already used by the item on line %4; two items of a page cannot share a register</translation>
    </message>
    <message>
        <source>元素 %1 的属性 min 的值 %2 大于属性 max 的值 %3</source>
        <translation>element %1: min = %2 is above max = %3</translation>
    </message>
    <message>
        <source>元素 %1 的属性 %2 的值 %3 不是数字（如 -40、0.5、1e3，小数点用“.”，不带空格）</source>
        <translation>element %1: attribute %2 = %3 is not a number (such as -40, 0.5, 1e3; &quot;.&quot; as the decimal point, no blanks)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 options 的第 %2 项 %3 不是“数值:文字”的形式（如 0:无校验|1:奇校验）</source>
        <translation>element %1: option %2 of options, %3, is not written number:text (such as 0:none|1:odd)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 options 的第 %2 项 %3 与第 %4 项 %5 的数值相同</source>
        <translation>element %1: option %2 of options, %3, has the same number as option %4, %5</translation>
    </message>
    <message>
        <source>元素 %1 的属性 options 的第 %2 项的数值 %3 超出 min～max 的范围 %4</source>
        <translation>element %1: the number %3 of option %2 of options lies outside min to max, %4</translation>
    </message>
    <message>
        <source>≥ %1</source>
        <translation>at least %1</translation>
    </message>
    <message>
        <source>≤ %1</source>
        <translation>at most %1</translation>
    </message>
    <message>
        <source>元素 %1 的属性 readOnly 的值 %2 只能是 0 或 1</source>
        <translation>element %1: readOnly = %2 can only be 0 or 1</translation>
    </message>
    <message>
        <source>元素 %1 的属性 protocol 的值 %2 不可用：参数页只能是 &quot;MODBUS&quot;（寄存器参数页），或不写 protocol 和 equAddr（$GETP/$SETP 参数页）</source>
        <translation>element %1: protocol = %2 cannot be used: a parameter page is either &quot;MODBUS&quot; (a register page) or has neither protocol nor equAddr (a $GETP/$SETP page)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 equAddr 的值 %2 超出设备地址的范围（1～%3）</source>
        <translation>element %1: equAddr = %2 is outside the device address range (1 to %3)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 addr 的值 %2 不是保持寄存器地址（0～%3 的十进制整数，不带前导零、符号或空格）</source>
        <translation>element %1: addr = %2 is not a holding register address (a decimal integer 0 to %3, without leading zeros, sign or blanks)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 writeFunc 的值 %2 不是可用的写功能码（6：写单个寄存器，16：写多个寄存器）</source>
        <translation>element %1: writeFunc = %2 is not a usable write function code (6: write single register, 16: write multiple registers)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 writeFunc 的值 %2 只能写一个寄存器，而 dataType %3 占两个寄存器（用 16）</source>
        <translation>element %1: writeFunc = %2 writes a single register, but dataType %3 takes two registers (use 16)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 constM 的值 %2 不能为 0（写入时要由显示值算回原始值）</source>
        <translation>element %1: constM = %2 cannot be 0 (a write has to get the raw value back from the shown one)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 addr 的值 %2：dataType %3 占寄存器 %4～%5，超出 0～%6</source>
        <translation>element %1: addr = %2: dataType %3 takes registers %4 to %5, beyond 0 to %6</translation>
    </message>
    <message>
        <source>元素 %1 的属性 addr 的值 %2：寄存器 %3 已由第 %4 行的项以 %5 使用；同一页的两项只有起始寄存器、dataType 和 byteOrder 都相同时才能共用寄存器</source>
        <translation>element %1: addr = %2: register %3 is already used by the item on line %4 as %5; two items of a page can share registers only with the same first register, dataType and byteOrder</translation>
    </message>
    <message>
        <source>%1（寄存器 %2）</source>
        <translation>%1 (register %2)</translation>
    </message>
    <message>
        <source>%1 %2（寄存器 %3～%4）</source>
        <translation>%1 %2 (registers %3 to %4)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 %2 的值 %3 不可用：该属性只用于 MODBUS 参数页（页上写 protocol=&quot;MODBUS&quot; 和 equAddr），本页是 $GETP/$SETP 参数页</source>
        <translation>element %1: %2 = %3 cannot be used: the attribute is only for MODBUS parameter pages (protocol=&quot;MODBUS&quot; and equAddr on the page), and this is a $GETP/$SETP parameter page</translation>
    </message>
    <message>
        <source>元素 %1 的属性 %2 未知，已被忽略；是否应为 %3？</source>
        <translation>Element %1: attribute %2 is unknown and was ignored; did you mean %3?</translation>
    </message>
    <message>
        <source>元素 %1 的属性 %2 未知，已被忽略（该元素不用属性）</source>
        <translation>Element %1: attribute %2 is unknown and was ignored (this element takes no attributes)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 %2 未知，已被忽略（这里可用的属性：%3）</source>
        <translation>Element %1: attribute %2 is unknown and was ignored (attributes used here: %3)</translation>
    </message>
    <message>
        <source>元素 %1 下的元素 &lt;%2&gt; 未知，已被忽略；是否应为 &lt;%3&gt;？</source>
        <translation>Element %1: child element &lt;%2&gt; is unknown and was ignored; did you mean &lt;%3&gt;?</translation>
    </message>
    <message>
        <source>元素 %1 下的元素 &lt;%2&gt; 未知，已被忽略（该元素不用子元素）</source>
        <translation>Element %1: child element &lt;%2&gt; is unknown and was ignored (this element has no child elements)</translation>
    </message>
    <message>
        <source>元素 %1 下的元素 &lt;%2&gt; 未知，已被忽略（这里可用的元素：%3）</source>
        <translation>Element %1: child element &lt;%2&gt; is unknown and was ignored (elements used here: %3)</translation>
    </message>
    <message>
        <source>元素 %1 的子元素之间有空白的 CDATA 段，已被忽略（这里只能有元素和注释）</source>
        <translation>Element %1: a blank CDATA section between its child elements was ignored (only elements and comments may stand here)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 protocol 的值 %2 不是 &quot;MODBUS&quot;（区分大小写，不带空格），本页不会轮询；是否应为 &quot;MODBUS&quot;？</source>
        <translation>Element %1: the value %2 of attribute protocol is not &quot;MODBUS&quot; (case-sensitive, no blanks); this page is not polled. Did you mean &quot;MODBUS&quot;?</translation>
    </message>
    <message>
        <source>元素 %1 的属性 protocol 的值 %2 不是 &quot;MODBUS&quot;，本页不会轮询</source>
        <translation>Element %1: the value %2 of attribute protocol is not &quot;MODBUS&quot;; this page is not polled</translation>
    </message>
    <message>
        <source>元素 %1 的属性 %2 的值 %3 不是数字（如 -40、0.5、1e3，小数点用“.”，不带空格），收到数值时该项只显示“错误”</source>
        <translation>Element %1: the value %3 of attribute %2 is not a number (such as -40, 0.5, 1e3, with &quot;.&quot; as the decimal point and no blanks); the row shows only &quot;Error&quot; when a value arrives</translation>
    </message>
    <message>
        <source>元素 %1 的属性 constM 的值 %2 为 0，该项总显示 0</source>
        <translation>Element %1: attribute constM is 0; the row always shows 0</translation>
    </message>
    <message>
        <source>元素 %1 的属性 startReg 的值 %2 超出寄存器地址的范围（0～%3）</source>
        <translation>Element %1: the value %2 of attribute startReg is outside the register addresses (0 to %3)</translation>
    </message>
    <message>
        <source>元素 %1 的属性 startReg 的值 %2 和 regLen 的值 %3：读取的寄存器 %4～%5 超出 0～%6</source>
        <translation>Element %1: startReg %2 and regLen %3 read registers %4 to %5, beyond 0 to %6</translation>
    </message>
</context>
<context>
    <name>LineFile</name>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>文件或其所在的文件夹已被删除</source>
        <translation>The file or its folder was deleted</translation>
    </message>
    <message>
        <source>写入 %1 失败：%2</source>
        <translation>Writing %1 failed: %2</translation>
    </message>
</context>
<context>
    <name>ModbusParam</name>
    <message>
        <source>数值不能为空</source>
        <translation>The value must not be empty</translation>
    </message>
    <message>
        <source>“%1”不是数字</source>
        <translation>“%1” is not a number</translation>
    </message>
    <message>
        <source>%1 类型的参数不能写入 NaN 或无穷大</source>
        <translation>A %1 parameter cannot take NaN or infinity</translation>
    </message>
    <message>
        <source>换算系数 constM 为 0，无法由显示值算出寄存器值</source>
        <translation>The scaling factor constM is 0: no register value gives the value shown</translation>
    </message>
    <message>
        <source>“%1”超出 %2 的范围（%3 至 %4）</source>
        <translation>“%1” is outside the range of %2 (%3 to %4)</translation>
    </message>
    <message>
        <source>“%1”不能按换算系数写入：最接近的可写值为 %2 和 %3</source>
        <translation>“%1” does not fit the scaling: the nearest values that can be written are %2 and %3</translation>
    </message>
    <message>
        <source>异常 %1（非法功能码）</source>
        <translation>exception %1 (illegal function)</translation>
    </message>
    <message>
        <source>异常 %1（非法数据地址）</source>
        <translation>exception %1 (illegal data address)</translation>
    </message>
    <message>
        <source>异常 %1（非法数据值）</source>
        <translation>exception %1 (illegal data value)</translation>
    </message>
    <message>
        <source>异常 %1（从站设备故障）</source>
        <translation>exception %1 (slave device failure)</translation>
    </message>
    <message>
        <source>异常 %1（从站设备忙）</source>
        <translation>exception %1 (slave device busy)</translation>
    </message>
    <message>
        <source>异常 %1</source>
        <translation>exception %1</translation>
    </message>
    <message>
        <source>设备拒绝：%1</source>
        <translation>The device refused: %1</translation>
    </message>
    <message>
        <source>应答无效：%1</source>
        <translation>Answer not taken: %1</translation>
    </message>
</context>
<context>
    <name>ModbusParamExchange</name>
    <message>
        <source>该行不是 MODBUS 参数</source>
        <translation>The row is no MODBUS parameter</translation>
    </message>
    <message>
        <source>设备地址或寄存器无法请求</source>
        <translation>No request can ask for this device address or these registers</translation>
    </message>
    <message>
        <source>设备地址、寄存器或写功能码无法请求</source>
        <translation>No request can write with this device address, these registers or this write function</translation>
    </message>
</context>
<context>
    <name>ModbusPollCounters</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>device failure</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>device busy</translation>
    </message>
    <message>
        <source>存储奇偶性差错</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>不可用网关路径</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备响应失败</source>
        <translation>gateway target failed to respond</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>校验错</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>长度错</source>
        <translation>length error</translation>
    </message>
    <message>
        <source>地址错</source>
        <translation>address error</translation>
    </message>
    <message>
        <source>功能码错</source>
        <translation>function error</translation>
    </message>
    <message>
        <source>字节数错</source>
        <translation>byte count error</translation>
    </message>
    <message>
        <source>迟到</source>
        <translation>late</translation>
    </message>
    <message>
        <source>请求 %1</source>
        <translation>requests %1</translation>
    </message>
    <message>
        <source>正常 %1</source>
        <translation>good %1</translation>
    </message>
    <message>
        <source>无应答 %1</source>
        <translation>no answer %1</translation>
    </message>
    <message>
        <source>校验错 %1</source>
        <translation>CRC errors %1</translation>
    </message>
    <message>
        <source>异常 %1</source>
        <translation>exceptions %1</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>迟到 %1</source>
        <translation>late %1</translation>
    </message>
    <message>
        <source>忙 %1</source>
        <translation>busy %1</translation>
    </message>
    <message>
        <source>最近：%1</source>
        <translation>last: %1</translation>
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
    <message>
        <source>参数中不可包含“#”（它结束一条命令）</source>
        <translation>The value must not contain “#” (it ends a command)</translation>
    </message>
    <message>
        <source>参数中不可包含回车、换行、制表符等控制字符</source>
        <translation>The value must not contain control characters such as CR, LF or Tab</translation>
    </message>
</context>
<context>
    <name>ParamExchange</name>
    <message>
        <source>已读取</source>
        <translation>read</translation>
    </message>
    <message>
        <source>已写入</source>
        <translation>written</translation>
    </message>
    <message>
        <source>未变</source>
        <translation>unchanged</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>回读不符</source>
        <translation>read-back differs</translation>
    </message>
    <message>
        <source>应答受损（含非文本字节或另一应答），已忽略</source>
        <translation>garbled reply (bytes that are no text, or another reply), ignored</translation>
    </message>
</context>
<context>
    <name>ParamLimits</name>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1～%2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>≥ %1</source>
        <translation>≥ %1</translation>
    </message>
    <message>
        <source>≤ %1</source>
        <translation>≤ %1</translation>
    </message>
    <message>
        <source>值“%1”不是可选的值（%2）</source>
        <translation>the value &quot;%1&quot; is not one of the choices (%2)</translation>
    </message>
    <message>
        <source>值“%1”不是数字（允许的范围：%2）</source>
        <translation>the value &quot;%1&quot; is not a number (allowed: %2)</translation>
    </message>
    <message>
        <source>值 %1 超出允许的范围 %2</source>
        <translation>the value %1 is outside the allowed range %2</translation>
    </message>
</context>
<context>
    <name>ParamSetActions</name>
    <message>
        <source>（未读取）</source>
        <translation>(not read)</translation>
    </message>
    <message>
        <source>读取本页全部</source>
        <translation>Read this page</translation>
    </message>
    <message>
        <source>读取全部页</source>
        <translation>Read all pages</translation>
    </message>
    <message>
        <source>写入本页全部…</source>
        <translation>Write this page…</translation>
    </message>
    <message>
        <source>保存参数…</source>
        <translation>Save parameters…</translation>
    </message>
    <message>
        <source>载入参数…</source>
        <translation>Load parameters…</translation>
    </message>
    <message>
        <source>端口未连接：请先连接端口。</source>
        <translation>The port is not connected: connect it first.</translation>
    </message>
    <message>
        <source>本页没有改动的参数：每一行都与上次读取的值相同。</source>
        <translation>No parameter of this page changed: every row equals the value last read.</translation>
    </message>
    <message>
        <source>%1：%2。未发送任何内容。</source>
        <translation>%1: %2. Nothing was sent.</translation>
    </message>
    <message>
        <source>写入本页全部</source>
        <translation>Write this page</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>原值（上次读取）</source>
        <translation>Old value (last read)</translation>
    </message>
    <message>
        <source>新值</source>
        <translation>New value</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在取消…</source>
        <translation>Cancelling…</translation>
    </message>
    <message>
        <source>正在写入参数… %1/%2</source>
        <translation>Writing parameters… %1/%2</translation>
    </message>
    <message>
        <source>正在读取参数… %1/%2</source>
        <translation>Reading parameters… %1/%2</translation>
    </message>
    <message>
        <source>写入失败：回读不符，设备中的值为“%1”</source>
        <translation>Write failed: read-back differs, the device holds &quot;%1&quot;</translation>
    </message>
    <message>
        <source>写入失败：无应答</source>
        <translation>Write failed: no answer</translation>
    </message>
    <message>
        <source>读取失败：无应答</source>
        <translation>Read failed: no answer</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>已取消：完成 %1 / %2 行。</source>
        <translation>Cancelled: %1 of %2 rows done.</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>，%1 行失败：
</source>
        <translation>, %1 failed:
</translation>
    </message>
    <message>
        <source>保存参数</source>
        <translation>Save parameters</translation>
    </message>
    <message>
        <source>参数文件 (*.csv)</source>
        <translation>Parameter files (*.csv)</translation>
    </message>
    <message>
        <source>载入参数</source>
        <translation>Load parameters</translation>
    </message>
    <message>
        <source>参数文件 (*.csv);;所有文件 (*)</source>
        <translation>Parameter files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>无法保存 %1：%2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>无法载入 %1：
%2
没有改动任何参数。</source>
        <translation>Cannot load %1:
%2
No parameter was changed.</translation>
    </message>
    <message>
        <source>载入的值，尚未写入；原值为“%1”</source>
        <translation>Loaded value, not written yet; the old value is &quot;%1&quot;</translation>
    </message>
    <message numerus="yes">
        <source>%n 行已写入</source>
        <translation>
            <numerusform>%n row written</numerusform>
            <numerusform>%n rows written</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 行已读取</source>
        <translation>
            <numerusform>%n row read</numerusform>
            <numerusform>%n rows read</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已保存 %n 行到 %1。</source>
        <translation>
            <numerusform>Saved %n row to %1.</numerusform>
            <numerusform>Saved %n rows to %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已载入 %n 个参数，其中 %1 个与原值不同（已标黄），尚未写入设备。</source>
        <translation>
            <numerusform>Loaded %n parameter; %1 of them differ from the old values (marked yellow); nothing is written to the device yet.</numerusform>
            <numerusform>Loaded %n parameters, %1 of them differ from the old values (marked yellow); nothing is written to the device yet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>文件中 %n 行的地址不在本配置中，已跳过：
</source>
        <translation>
            <numerusform>%n row of the file has an address not in this config and was skipped:
</numerusform>
            <numerusform>%n rows of the file have addresses not in this config and were skipped:
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>将写入以下 %n 个参数，写入后逐个读回核对：</source>
        <translation>
            <numerusform>This parameter will be written, then read back to check:</numerusform>
            <numerusform>These %n parameters will be written, then each read back to check:</numerusform>
        </translation>
    </message>
    <message>
        <source>%1。未发送任何内容。</source>
        <translation>%1. Nothing was sent.</translation>
    </message>
    <message>
        <source>未保存：%1。</source>
        <translation>Not saved: %1.</translation>
    </message>
    <message numerus="yes">
        <source>%n 个参数的新值超出允许的值，本页全部不写入；请改正后再写入：</source>
        <translation>
            <numerusform>The new value of this parameter is not allowed, so nothing of the page is written; correct it and write again:</numerusform>
            <numerusform>The new values of %n parameters are not allowed, so nothing of the page is written; correct them and write again:</numerusform>
        </translation>
    </message>
    <message>
        <source>不能写入的原因</source>
        <translation>Why it cannot be written</translation>
    </message>
    <message numerus="yes">
        <source>只读，不写入（%n 行）：</source>
        <translation>
            <numerusform>Read-only, not written (one row): </numerusform>
            <numerusform>Read-only, not written (%n rows): </numerusform>
        </translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message numerus="yes">
        <source>其中 %n 行第一次没有得到可用的应答，又问了一次。</source>
        <translation>
            <numerusform>%n row had no usable answer the first time and was asked again.</numerusform>
            <numerusform>%n rows had no usable answer the first time and were asked again.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 与 %2 给设备 %3 的寄存器 %4 两个不同的值（%5 与 %6）</source>
        <translation>%1 and %2 give register %4 of device %3 two different values (%5 and %6)</translation>
    </message>
</context>
<context>
    <name>ParamSetFile</name>
    <message>
        <source>第 %1 行</source>
        <translation>line %1</translation>
    </message>
    <message>
        <source>文件中没有表头 page,caption,addr,value</source>
        <translation>the file has no header page,caption,addr,value</translation>
    </message>
    <message>
        <source>第 %1 行：表头应为 page,caption,addr,value</source>
        <translation>line %1: the header should be page,caption,addr,value</translation>
    </message>
    <message>
        <source>第 %1 行：应有 4 列，实有 %2 列</source>
        <translation>line %1: 4 columns expected, %2 found</translation>
    </message>
    <message>
        <source>第 %1 行：地址“%2”不是整数</source>
        <translation>line %1: the address &quot;%2&quot; is not an integer</translation>
    </message>
    <message>
        <source>%1 与 %2 是同一参数（地址 %3），值却不同：“%4”与“%5”</source>
        <translation>%1 and %2 are the same parameter (address %3) with different values: &quot;%4&quot; and &quot;%5&quot;</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 大于 %2 MiB，不是参数文件</source>
        <translation>%1 is larger than %2 MiB: not a parameter file</translation>
    </message>
</context>
<context>
    <name>ParamsTool</name>
    <message>
        <source>缺少命令：read、write 或 diff</source>
        <translation>missing command: read, write or diff</translation>
    </message>
    <message>
        <source>read 不接受参数“%1”</source>
        <translation>read takes no argument &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--page 需要页名</source>
        <translation>--page needs a page name</translation>
    </message>
    <message>
        <source>%1 需要一个参数文件</source>
        <translation>%1 needs a parameter file</translation>
    </message>
    <message>
        <source>-o 和 --page 只用于 read</source>
        <translation>-o and --page are only for read</translation>
    </message>
    <message>
        <source>未知命令“%1”：应为 read、write 或 diff</source>
        <translation>unknown command &quot;%1&quot;: use read, write or diff</translation>
    </message>
    <message>
        <source>--dry-run 只用于 write</source>
        <translation>--dry-run is only for write</translation>
    </message>
    <message>
        <source>缺少 --%1</source>
        <translation>missing --%1</translation>
    </message>
    <message>
        <source>波特率“%1”无效：波特率必须是正整数</source>
        <translation>baud rate &quot;%1&quot; is invalid: it must be a positive integer</translation>
    </message>
    <message>
        <source>--%1 的值“%2”无效</source>
        <translation>the value &quot;%2&quot; of --%1 is invalid</translation>
    </message>
    <message>
        <source>配置中没有参数页“%1”</source>
        <translation>the config has no parameter page &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1：配置中没有这个地址</source>
        <translation>%1: the config has no such address</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>无法打开端口 %1：%2</source>
        <translation>cannot open the port %1: %2</translation>
    </message>
    <message>
        <source>端口 %1 出错：%2</source>
        <translation>error on the port %1: %2</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>未读取的参数：%1</source>
        <translation>not read: %1</translation>
    </message>
    <message>
        <source>未完成的参数：%1</source>
        <translation>not done: %1</translation>
    </message>
    <message>
        <source>无法写入标准输出：%1</source>
        <translation>cannot write to standard output: %1</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>。未发送任何内容</source>
        <translation>. Nothing was sent</translation>
    </message>
    <message>
        <source>只读，已跳过</source>
        <translation>read-only, skipped</translation>
    </message>
</context>
<context>
    <name>PortFault</name>
    <message>
        <source>设备已移除</source>
        <translation>the device was removed</translation>
    </message>
    <message>
        <source>没有访问权限</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>端口正被其它程序占用</source>
        <translation>another program is using the port</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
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
        <source>读取失败，设备已断开</source>
        <translation>Read failed, the device is disconnected</translation>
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
    <message>
        <source>无法打开链接“%1”：只能打开网址（http、https）和邮件地址（mailto）。</source>
        <translation>Cannot open the link &quot;%1&quot;: only web addresses (http, https) and mail addresses (mailto) open.</translation>
    </message>
    <message>
        <source>无法打开链接“%1”：系统没有能打开它的程序。</source>
        <translation>Cannot open the link &quot;%1&quot;: the system has no program to open it.</translation>
    </message>
    <message>
        <source>不轮询：此页的 protocol 不是“MODBUS”</source>
        <translation>Not polled: the protocol of this page is not &quot;MODBUS&quot;</translation>
    </message>
    <message>
        <source>数值为灰色：最近 %1 次请求都没有得到可用的应答，显示的是最后一次读到的值</source>
        <translation>Grey value: the last %1 requests got no usable answer; this is the last value read</translation>
    </message>
    <message>
        <source>“%1”未修改：%2。</source>
        <translation>&quot;%1&quot; was not changed: %2.</translation>
    </message>
    <message>
        <source>只读参数，不能修改</source>
        <translation>Read-only parameter: it cannot be changed</translation>
    </message>
    <message>
        <source>无法为此行生成 MODBUS 请求</source>
        <translation>no MODBUS request can be made for this row</translation>
    </message>
    <message>
        <source>端口未连接</source>
        <translation>the port is not connected</translation>
    </message>
    <message>
        <source>回读不符，写入“%1”，设备中的值为“%2”</source>
        <translation>read-back differs: wrote &quot;%1&quot;, the device holds &quot;%2&quot;</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>写入失败：</source>
        <translation>write failed: </translation>
    </message>
    <message>
        <source>读取失败：</source>
        <translation>read failed: </translation>
    </message>
    <message>
        <source>MODBUS 功能 3：设备 %1，寄存器 %2，%3 个</source>
        <translation>MODBUS function 3: device %1, register %2, %3 registers</translation>
    </message>
    <message>
        <source>MODBUS 功能 %1：设备 %2，寄存器 %3，%4 个，写后读回</source>
        <translation>MODBUS function %1: device %2, register %3, %4 registers, read back after writing</translation>
    </message>
    <message>
        <source>，单位：%1</source>
        <translation>, unit: %1</translation>
    </message>
</context>
<context>
    <name>TrafficRecorder</name>
    <message>
        <source>保存接收区…</source>
        <translation>Save received…</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>记录收发到文件…</source>
        <translation>Record traffic to file…</translation>
    </message>
    <message>
        <source>保存接收区</source>
        <translation>Save received text</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>记录收发到文件</source>
        <translation>Record traffic to file</translation>
    </message>
    <message>
        <source>无法保存接收区。
%1</source>
        <translation>Cannot save the received text.
%1</translation>
    </message>
    <message>
        <source>无法开始记录收发。
%1</source>
        <translation>Cannot start recording the traffic.
%1</translation>
    </message>
    <message>
        <source>收发记录已停止。
%1</source>
        <translation>Traffic recording stopped.
%1</translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>趋势图 - %1</source>
        <translation>Trend - %1</translation>
    </message>
    <message>
        <source>1 分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 hour</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>滚轮缩放时间轴，拖动平移，点击图例显示或隐藏曲线</source>
        <translation>Wheel zooms, drag pans, a click on the legend shows or hides a curve</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
</context>
<context>
    <name>ValueHistory</name>
    <message>
        <source>● 记录中</source>
        <translation>● Recording</translation>
    </message>
    <message>
        <source>记录已停止。
%1</source>
        <translation>Recording stopped.
%1</translation>
    </message>
    <message>
        <source>趋势图</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>开始记录…</source>
        <translation>Start recording…</translation>
    </message>
    <message>
        <source>记录数值到文件</source>
        <translation>Record values to file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法开始记录。
%1</source>
        <translation>Cannot start recording.
%1</translation>
    </message>
</context>
<context>
    <name>ValueRecorder</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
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
    <message>
        <source>未知参数“%1”</source>
        <translation>unknown argument &quot;%1&quot;</translation>
    </message>
    <message>
        <source>检查配置文件 FILE 并列出其中所有错误和警告（未知的属性或元素等，以“警告：”开头），每行一处（文件:行:列: 说明），不打开窗口。退出状态：0 没有错误，1 有错误，2 无法读取。</source>
        <translation>Checks the configuration file FILE and lists all its faults and warnings (unknown attributes or elements and the like, starting with &quot;Warning:&quot;), one per line (file:line:column: description), without opening the window. Exit status: 0 no faults, 1 faults, 2 unreadable.</translation>
    </message>
    <message>
        <source>与 --check 一起用：有警告也以状态 1 退出（打包时用）。</source>
        <translation>With --check: exit with status 1 on warnings too (for packaging).</translation>
    </message>
    <message>
        <source>--strict 只能与 --check 一起使用。</source>
        <translation>--strict can only be used together with --check.</translation>
    </message>
</context>
</TS>
