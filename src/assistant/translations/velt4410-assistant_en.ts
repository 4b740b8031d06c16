<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AssistantWindow</name>
    <message>
        <source>VELT4410 调试助手</source>
        <translation>VELT4410 Assistant</translation>
    </message>
    <message>
        <source>页面</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Commission</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
</context>
<context>
    <name>CalibrationWizard</name>
    <message>
        <source>合格</source>
        <translation>pass</translation>
    </message>
    <message>
        <source>合格（在不确定度内）</source>
        <translation>pass, within uncertainty</translation>
    </message>
    <message>
        <source>不合格（在不确定度内）</source>
        <translation>fail, within uncertainty</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>fail</translation>
    </message>
    <message>
        <source>未稳定</source>
        <translation>did not settle</translation>
    </message>
    <message>
        <source>未测量</source>
        <translation>not measured</translation>
    </message>
    <message>
        <source>调整后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>调整前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>误差</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Decision</translation>
    </message>
    <message>
        <source>上行</source>
        <translation>up</translation>
    </message>
    <message>
        <source>下行</source>
        <translation>down</translation>
    </message>
    <message>
        <source>保存证书</source>
        <translation>Save certificate</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>读数 %1，约 %2 秒后稳定</source>
        <translation>Reading %1, settled in about %2 s</translation>
    </message>
    <message>
        <source>注意：%1</source>
        <translation>Note: %1</translation>
    </message>
    <message>
        <source>检查或校准</source>
        <translation>Check or calibrate</translation>
    </message>
    <message>
        <source>检查（只测量）</source>
        <translation>Check (measure only)</translation>
    </message>
    <message>
        <source>校准（必要时调整偏移值）</source>
        <translation>Calibrate (trim the offset when needed)</translation>
    </message>
    <message>
        <source>测量点</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>0/25/50/75/100 %，上行再下行</source>
        <translation>0/25/50/75/100 %, up and down</translation>
    </message>
    <message>
        <source>0/50/100 %</source>
        <translation>0/50/100 %</translation>
    </message>
    <message>
        <source>单点</source>
        <translation>One point</translation>
    </message>
    <message>
        <source>自定义列表</source>
        <translation>Typed list</translation>
    </message>
    <message>
        <source>单点的值</source>
        <translation>The point&apos;s value</translation>
    </message>
    <message>
        <source>读数单位的值，如 25</source>
        <translation>in the reading&apos;s unit, 25</translation>
    </message>
    <message>
        <source>测量点列表</source>
        <translation>List of points</translation>
    </message>
    <message>
        <source>20,30,40 或 0,50,100%</source>
        <translation>20,30,40 or 0,50,100%</translation>
    </message>
    <message>
        <source>容差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>0.2 或 0.25%</source>
        <translation>0.2 or 0.25%</translation>
    </message>
    <message>
        <source>参考仪器</source>
        <translation>Reference instrument</translation>
    </message>
    <message>
        <source>参考仪器序列号</source>
        <translation>Reference serial number</translation>
    </message>
    <message>
        <source>参考仪器证书编号</source>
        <translation>Reference certificate number</translation>
    </message>
    <message>
        <source>参考仪器有效期</source>
        <translation>Reference due date</translation>
    </message>
    <message>
        <source>2027-03-01</source>
        <translation>2027-03-01</translation>
    </message>
    <message>
        <source>测量不确定度</source>
        <translation>Measurement uncertainty</translation>
    </message>
    <message>
        <source>0.05 或 0.1%，可留空</source>
        <translation>0.05 or 0.1%, may be left empty</translation>
    </message>
    <message>
        <source>技术员</source>
        <translation>Technician</translation>
    </message>
    <message>
        <source>职务</source>
        <translation>Role</translation>
    </message>
    <message>
        <source>位号</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>可留空</source>
        <translation>may be left empty</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>记录文件</source>
        <translation>Record file</translation>
    </message>
    <message>
        <source>记录文件（.jsonl），留空则不记录</source>
        <translation>Record file (.jsonl); empty: no record</translation>
    </message>
    <message>
        <source>模块地址</source>
        <translation>Module address</translation>
    </message>
    <message>
        <source>开始(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>开始测量</source>
        <translation>Start the run</translation>
    </message>
    <message>
        <source>设置问题</source>
        <translation>Setup problem</translation>
    </message>
    <message>
        <source>地址(&amp;A)</source>
        <translation>&amp;Address</translation>
    </message>
    <message>
        <source>方式(&amp;K)</source>
        <translation>&amp;Kind</translation>
    </message>
    <message>
        <source>测量点(&amp;P)</source>
        <translation>&amp;Points</translation>
    </message>
    <message>
        <source>容差(&amp;T)</source>
        <translation>&amp;Tolerance</translation>
    </message>
    <message>
        <source>参考仪器(&amp;R)</source>
        <translation>&amp;Reference instrument</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>证书编号</source>
        <translation>Certificate number</translation>
    </message>
    <message>
        <source>有效期</source>
        <translation>Due date</translation>
    </message>
    <message>
        <source>不确定度</source>
        <translation>Uncertainty</translation>
    </message>
    <message>
        <source>技术员(&amp;B)</source>
        <translation>Technician (&amp;by)</translation>
    </message>
    <message>
        <source>操作提示</source>
        <translation>What to do</translation>
    </message>
    <message>
        <source>下一步(&amp;N)</source>
        <translation>&amp;Next</translation>
    </message>
    <message>
        <source>参考仪器已调好，下一步</source>
        <translation>The reference is set: next</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>取消测量</source>
        <translation>Cancel the run</translation>
    </message>
    <message>
        <source>读数和稳定带</source>
        <translation>Reading and settling band</translation>
    </message>
    <message>
        <source>稳定状态</source>
        <translation>Settling</translation>
    </message>
    <message>
        <source>本点结果</source>
        <translation>The point&apos;s result</translation>
    </message>
    <message>
        <source>偏移值调整</source>
        <translation>Offset trim</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>保存证书(&amp;S)…</source>
        <translation>&amp;Save certificate…</translation>
    </message>
    <message>
        <source>新的测量(&amp;W)</source>
        <translation>Ne&amp;w run</translation>
    </message>
    <message>
        <source>新的测量</source>
        <translation>New run</translation>
    </message>
    <message>
        <source>不确定度应为读数单位的数值（如 0.05）或量程的百分比（如 0.1%），而不是“%1”</source>
        <translation>The uncertainty takes a number in the reading&apos;s unit (0.05) or a share of the span (0.1%), not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>容差应为读数单位的数值（如 0.2）或量程的百分比（如 0.25%），而不是“%1”</source>
        <translation>The tolerance takes a number in the reading&apos;s unit (0.2) or a share of the span (0.25%), not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>单点的值应为读数单位的数值（如 25），而不是“%1”</source>
        <translation>The point takes a number in the reading&apos;s unit (25), not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>测量点列表应为逗号分隔的数值（如 20,30,40）或量程的百分比（如 0,50,100%，0 到 100），而不是“%1”</source>
        <translation>The list of points takes numbers with commas (20,30,40) or shares of the span (0,50,100%, 0 to 100), not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>量程的百分比应在 0 到 100 之间</source>
        <translation>A share of the span is 0 to 100</translation>
    </message>
    <message>
        <source>有效期应为日期（如 2027-03-01），而不是“%1”</source>
        <translation>The due date takes a date (2027-03-01), not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>参考仪器的有效期 %1 已过：请先校准参考仪器</source>
        <translation>The reference was due for calibration on %1: calibrate the reference first</translation>
    </message>
    <message>
        <source>。未发送任何数据。</source>
        <translation>. Nothing was sent.</translation>
    </message>
    <message>
        <source>另一项工作正在进行：请等它结束</source>
        <translation>Other work is in progress: wait for it to end</translation>
    </message>
    <message>
        <source>请先在左侧选择端口。未发送任何数据。</source>
        <translation>Choose a port on the left first. Nothing was sent.</translation>
    </message>
    <message>
        <source>无法打开记录文件 %1。未发送任何数据。</source>
        <translation>Cannot open the record file %1. Nothing was sent.</translation>
    </message>
    <message>
        <source>正在读取模块……</source>
        <translation>Reading the module…</translation>
    </message>
    <message>
        <source>%1：请将参考仪器从下方调到 %2，然后按“下一步”</source>
        <translation>%1: set the reference, coming from below, to %2, then press Next</translation>
    </message>
    <message>
        <source>%1：请将参考仪器从上方调到 %2，然后按“下一步”</source>
        <translation>%1: set the reference, coming from above, to %2, then press Next</translation>
    </message>
    <message>
        <source>%1：请将参考仪器调到 %2，然后按“下一步”</source>
        <translation>%1: set the reference to %2, then press Next</translation>
    </message>
    <message>
        <source>正在等待读数稳定……</source>
        <translation>Waiting for the reading to settle…</translation>
    </message>
    <message>
        <source>正在取消：当前的通信结束后停止……</source>
        <translation>Cancelling: stops after the exchange in progress…</translation>
    </message>
    <message>
        <source>%1 %2：读数 %3，误差 %4，%5</source>
        <translation>%1 %2: reading %3, error %4, %5</translation>
    </message>
    <message>
        <source>%1 %2：读数未稳定，%3</source>
        <translation>%1 %2: the reading did not settle, %3</translation>
    </message>
    <message>
        <source>检查：不调整偏移值</source>
        <translation>Check: the offset is not trimmed</translation>
    </message>
    <message>
        <source>偏移值 %1：已写入并读回验证</source>
        <translation>Offset %1: written and read back</translation>
    </message>
    <message>
        <source>偏移值已发送，但未能读回验证：%1</source>
        <translation>The offset was sent but could not be read back: %1</translation>
    </message>
    <message>
        <source>调整前已合格：未写入，调整后即调整前</source>
        <translation>As found passes: nothing written, as left = as found</translation>
    </message>
    <message>
        <source>未写入偏移值：%1</source>
        <translation>The offset was not written: %1</translation>
    </message>
    <message>
        <source>未写入偏移值</source>
        <translation>The offset was not written</translation>
    </message>
    <message>
        <source>无法打开端口：%1。未测量。</source>
        <translation>Cannot open the port: %1. Nothing was measured.</translation>
    </message>
    <message>
        <source>未测量：%1</source>
        <translation>Not measured: %1</translation>
    </message>
    <message>
        <source>已取消：测量未完成，没有结果。</source>
        <translation>Cancelled: the run did not finish and has no result.</translation>
    </message>
    <message>
        <source>未完成：%1。没有结果。</source>
        <translation>Not finished: %1. No result.</translation>
    </message>
    <message>
        <source>结果：合格，每个点都在容差内。</source>
        <translation>Result: pass, every point within the tolerance.</translation>
    </message>
    <message>
        <source>结果：合格（在不确定度内）：%1</source>
        <translation>Result: pass, within uncertainty: %1</translation>
    </message>
    <message>
        <source>结果：%1：%2</source>
        <translation>Result: %1: %2</translation>
    </message>
    <message>
        <source>调整后的设置未能读取：%1</source>
        <translation>The settings as left could not be read: %1</translation>
    </message>
    <message>
        <source>无法写入记录文件 %1：本次测量没有记录，不能作为证明。</source>
        <translation>Cannot append to the record file %1: the run is not recorded and certifies nothing.</translation>
    </message>
    <message>
        <source>记录已写入 %1，记为未完成。</source>
        <translation>The record was appended to %1, as not finished.</translation>
    </message>
    <message>
        <source>记录已写入 %1。</source>
        <translation>The record was appended to %1.</translation>
    </message>
    <message>
        <source>没有测得任何点：未写入记录。</source>
        <translation>No point was measured: nothing was recorded.</translation>
    </message>
    <message>
        <source>无法保存证书 %1：%2</source>
        <translation>Cannot save the certificate %1: %2</translation>
    </message>
</context>
<context>
    <name>CommissionPanel</name>
    <message>
        <source>打开配置文件…</source>
        <translation>Open profile…</translation>
    </message>
    <message>
        <source>打开配置文件</source>
        <translation>Open profile</translation>
    </message>
    <message>
        <source>一个模块的配置文件，或多个模块的清单文件</source>
        <translation>A profile for one module, or a fleet file for several</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>模块地址</source>
        <translation>Module address</translation>
    </message>
    <message>
        <source>配置文件写入的模块地址（清单文件自带地址）</source>
        <translation>The address of the module a profile is for (a fleet file gives its own)</translation>
    </message>
    <message>
        <source>计划状态</source>
        <translation>Plan status</translation>
    </message>
    <message>
        <source>写入计划</source>
        <translation>Write plan</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>配置文件 (*.ini);;所有文件 (*)</source>
        <translation>Profiles (*.ini);;All files (*)</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>正在读取模块……</source>
        <translation>Reading the modules...</translation>
    </message>
    <message numerus="yes">
        <source>已读取 %n 个模块，其中 %1 个失败：未写入任何参数</source>
        <translation>
            <numerusform>%n module read, %1 failed: nothing written</numerusform>
            <numerusform>%n modules read, %1 failed: nothing written</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已读取 %n 个模块：未写入任何参数</source>
        <translation>
            <numerusform>%n module read: nothing written</numerusform>
            <numerusform>%n modules read: nothing written</numerusform>
        </translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>按计划写入</source>
        <translation>Apply the plan</translation>
    </message>
    <message>
        <source>记录文件</source>
        <translation>Record file</translation>
    </message>
    <message>
        <source>记录文件（.jsonl），留空则不记录</source>
        <translation>Record file (.jsonl); empty: no record</translation>
    </message>
    <message>
        <source>无法打开记录文件 %1：%2；未写入任何参数</source>
        <translation>Cannot open the record file %1: %2; nothing was written</translation>
    </message>
    <message>
        <source>正在写入……</source>
        <translation>Writing...</translation>
    </message>
    <message numerus="yes">
        <source>%n 个模块中 %1 个已验证</source>
        <translation>
            <numerusform>%1 of %n module verified</numerusform>
            <numerusform>%1 of %n modules verified</numerusform>
        </translation>
    </message>
    <message>
        <source>无法写入记录文件 %1：其后的模块未开始</source>
        <translation>Cannot write the record to %1: the modules after it were not started</translation>
    </message>
    <message>
        <source>记录已写入 %1</source>
        <translation>Record written to %1</translation>
    </message>
    <message>
        <source>各模块进度</source>
        <translation>Progress per module</translation>
    </message>
</context>
<context>
    <name>ConnectionPanel</name>
    <message>
        <source>串口号，或输入 tcp://主机:端口（串口服务器）、modbus-tcp://主机[:端口]（Modbus TCP 网关）</source>
        <translation>A COM port, or type tcp://HOST:PORT (a serial device server) or modbus-tcp://HOST[:PORT] (a Modbus TCP gateway)</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>有回显</source>
        <translation>Echoes</translation>
    </message>
    <message>
        <source>无回显</source>
        <translation>No echo</translation>
    </message>
    <message>
        <source>回显</source>
        <translation>Echo</translation>
    </message>
    <message>
        <source>适配器是否回传发送的字节</source>
        <translation>Whether the adapter hands back the bytes it sends</translation>
    </message>
    <message>
        <source>自动（适配器）</source>
        <translation>Auto (the adapter)</translation>
    </message>
    <message>
        <source>内核 RS-485</source>
        <translation>Kernel RS-485</translation>
    </message>
    <message>
        <source>RS-485 方向控制</source>
        <translation>RS-485 direction</translation>
    </message>
</context>
<context>
    <name>DetectControl</name>
    <message>
        <source>自动查找</source>
        <translation>Detect</translation>
    </message>
    <message>
        <source>自动查找功能只能接一个设备</source>
        <translation>Detect finds one module: connect only one</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>取消查找</source>
        <translation>Cancel detect</translation>
    </message>
    <message>
        <source>查找结果</source>
        <translation>Detect result</translation>
    </message>
    <message>
        <source>正在查找：%1 %2</source>
        <translation>Detecting: %1 %2</translation>
    </message>
    <message>
        <source>正在查找……</source>
        <translation>Detecting...</translation>
    </message>
    <message>
        <source>找到模块：%1 %2 %3 %4，ID %5</source>
        <translation>Module found: %1 %2 %3 %4, ID %5</translation>
    </message>
</context>
<context>
    <name>FailureText</name>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
</context>
<context>
    <name>ModuleProgressModel</name>
    <message>
        <source>等待</source>
        <translation>waiting</translation>
    </message>
    <message>
        <source>正在写入</source>
        <translation>writing</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>未开始</source>
        <translation>not started</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
</context>
<context>
    <name>ModulesModel</name>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>量程</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
</context>
<context>
    <name>Parameters</name>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Input type</translation>
    </message>
    <message>
        <source>速率设置</source>
        <translation>Sampling rate</translation>
    </message>
    <message>
        <source>偏移值设置(-12.8-12.7)</source>
        <translation>Offset (-12.8 to 12.7)</translation>
    </message>
    <message>
        <source>物理量设置 上限</source>
        <translation>Range upper limit</translation>
    </message>
    <message>
        <source>物理量设置 下限</source>
        <translation>Range lower limit</translation>
    </message>
    <message>
        <source>实时温度(0.1)</source>
        <translation>Reading (0.1)</translation>
    </message>
    <message>
        <source>实时温度(0.01)</source>
        <translation>Reading (0.01)</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>Hardware ID</translation>
    </message>
    <message>
        <source>实时AD值(0.1) CH1</source>
        <translation>AD value (0.1) CH1</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)协议1</source>
        <translation>AD value (16-bit) protocol 1</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)协议2</source>
        <translation>AD value (16-bit) protocol 2</translation>
    </message>
    <message>
        <source>自动发送功能</source>
        <translation>Auto-send</translation>
    </message>
    <message>
        <source>自动发送时间间隔（0.1S）</source>
        <translation>Auto-send interval (0.1 s)</translation>
    </message>
    <message>
        <source>自动发送协议</source>
        <translation>Auto-send protocol</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart module</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset communication settings</translation>
    </message>
</context>
<context>
    <name>ParametersPanel</name>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>当前值</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>参数列表</source>
        <translation>Parameters of the module</translation>
    </message>
    <message>
        <source>要设置的参数</source>
        <translation>Setting to write</translation>
    </message>
    <message>
        <source>新值</source>
        <translation>New value</translation>
    </message>
    <message>
        <source>写入预览</source>
        <translation>What is written</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>设置结果</source>
        <translation>Write result</translation>
    </message>
    <message>
        <source>正在读取……</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>写入 %1</source>
        <translation>%1 is written</translation>
    </message>
    <message>
        <source>正在写入……</source>
        <translation>Writing...</translation>
    </message>
    <message>
        <source>%1：已验证，模块现为 %2</source>
        <translation>%1: verified, the module now holds %2</translation>
    </message>
    <message>
        <source>%1：未验证：%2</source>
        <translation>%1: not verified: %2</translation>
    </message>
    <message>
        <source>已重启并验证：模块以其硬件 ID 在 %1 应答</source>
        <translation>Restarted and verified: the module answers with its hardware ID at %1</translation>
    </message>
    <message>
        <source>模块没有再次应答</source>
        <translation>the module did not answer again</translation>
    </message>
    <message>
        <source>重启未验证：%1</source>
        <translation>Restart not verified: %1</translation>
    </message>
    <message>
        <source>未重启：%1</source>
        <translation>Not restarted: %1</translation>
    </message>
    <message>
        <source>，然后重启模块并验证</source>
        <translation>, then the module is restarted and the restart verified</translation>
    </message>
</context>
<context>
    <name>PlanModel</name>
    <message>
        <source>失败：%1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>（不变）</source>
        <translation>(unchanged)</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>当前值</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>目标值</source>
        <translation>Will be</translation>
    </message>
    <message>
        <source>写入值</source>
        <translation>Written as</translation>
    </message>
    <message>
        <source>（未写入）</source>
        <translation>(not written)</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
</context>
<context>
    <name>RecordsModel</name>
    <message>
        <source>配置</source>
        <translation>commissioning</translation>
    </message>
    <message>
        <source>检查</source>
        <translation>check</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>calibration</translation>
    </message>
    <message>
        <source>已更改（校验和不符）</source>
        <translation>altered (checksum does not match)</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>address %1</translation>
    </message>
    <message>
        <source>ID %1</source>
        <translation>ID %1</translation>
    </message>
    <message numerus="yes">
        <source>%n 处更正</source>
        <translation>
            <numerusform>%n correction</numerusform>
            <numerusform>%n corrections</numerusform>
        </translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>更正</source>
        <translation>Corrections</translation>
    </message>
</context>
<context>
    <name>RecordsPanel</name>
    <message>
        <source>保存 PDF</source>
        <translation>Save PDF</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>打开记录文件(&amp;O)…</source>
        <translation>&amp;Open record file…</translation>
    </message>
    <message>
        <source>打开记录文件</source>
        <translation>Open record file</translation>
    </message>
    <message>
        <source>保存 PDF(&amp;P)…</source>
        <translation>Save &amp;PDF…</translation>
    </message>
    <message>
        <source>保存所选记录的 PDF</source>
        <translation>Save the selected run as PDF</translation>
    </message>
    <message>
        <source>校准证书或配置记录，与命令行工具的 report 相同</source>
        <translation>The calibration certificate or commissioning record, as the command-line tool&apos;s report makes it</translation>
    </message>
    <message>
        <source>记录状态</source>
        <translation>Records status</translation>
    </message>
    <message>
        <source>跳过的行</source>
        <translation>Skipped lines</translation>
    </message>
    <message>
        <source>记录列表</source>
        <translation>Runs</translation>
    </message>
    <message>
        <source>记录详情</source>
        <translation>Run details</translation>
    </message>
    <message>
        <source>记录文件 (*.jsonl);;所有文件 (*)</source>
        <translation>Record files (*.jsonl);;All files (*)</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>跳过 %n 行：</source>
        <translation>
            <numerusform>%n line skipped:</numerusform>
            <numerusform>%n lines skipped:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1：%n 条记录</source>
        <translation>
            <numerusform>%1: %n run</numerusform>
            <numerusform>%1: %n runs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>其中 %n 条已被更改：其校验和与内容不符</source>
        <translation>
            <numerusform>%n of them altered: its checksum does not match its content</numerusform>
            <numerusform>%n of them altered: their checksums do not match their content</numerusform>
        </translation>
    </message>
    <message>
        <source>结果：%1</source>
        <translation>Result: %1</translation>
    </message>
    <message>
        <source>（报告中为：%1）</source>
        <translation>(the report says: %1)</translation>
    </message>
    <message>
        <source>备注：%1</source>
        <translation>Note: %1</translation>
    </message>
    <message>
        <source>来源：%1</source>
        <translation>Source: %1</translation>
    </message>
    <message>
        <source>%1 是记录文件本身，会被覆盖：请另选文件名</source>
        <translation>%1 is the record file itself and would be overwritten: choose another name</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>已保存 %1</source>
        <translation>Saved %1</translation>
    </message>
</context>
<context>
    <name>ScanPanel</name>
    <message>
        <source>起始地址</source>
        <translation>First address</translation>
    </message>
    <message>
        <source>结束地址</source>
        <translation>Last address</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>扫描进度</source>
        <translation>Scan progress</translation>
    </message>
    <message>
        <source>扫描结果</source>
        <translation>Scan result</translation>
    </message>
    <message>
        <source>模块列表</source>
        <translation>Modules found</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Addresses</translation>
    </message>
    <message>
        <source>正在取消……</source>
        <translation>Cancelling after the exchange in progress...</translation>
    </message>
    <message>
        <source>正在扫描……</source>
        <translation>Scanning...</translation>
    </message>
    <message numerus="yes">
        <source>扫描已取消，已找到 %n 个模块</source>
        <translation>
            <numerusform>Scan cancelled: %n module found</numerusform>
            <numerusform>Scan cancelled: %n modules found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>扫描完成，找到 %n 个模块</source>
        <translation>
            <numerusform>Scan done: %n module found</numerusform>
            <numerusform>Scan done: %n modules found</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TrendChart</name>
    <message>
        <source>趋势图</source>
        <translation>Trend chart</translation>
    </message>
    <message>
        <source>最新 %1   最小 %2   最大 %3   平均 %4</source>
        <translation>Last %1   Min %2   Max %3   Mean %4</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>TrendPanel</name>
    <message>
        <source>请先在扫描结果中选择一个模块</source>
        <translation>Choose a module in the scan&apos;s table first</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>开始趋势</source>
        <translation>Start the trend</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止趋势</source>
        <translation>Stop the trend</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 分钟</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>时间窗口</source>
        <translation>Time window</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>趋势状态</source>
        <translation>Trend status</translation>
    </message>
    <message>
        <source>%1 地址 %2：%3</source>
        <translation>%1 address %2: %3</translation>
    </message>
    <message>
        <source>正在读取……</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>趋势记录文件</source>
        <translation>Trend log file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>开始记录(&amp;L)</source>
        <translation>Start &amp;log</translation>
    </message>
    <message>
        <source>开始记录到 CSV 文件</source>
        <translation>Start logging to a CSV file</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop log</translation>
    </message>
    <message>
        <source>记录状态</source>
        <translation>Log status</translation>
    </message>
    <message>
        <source>显示 %1</source>
        <translation>Show %1</translation>
    </message>
    <message>
        <source>无法写入 %1（磁盘已满？），记录已停止</source>
        <translation>Cannot write to %1 (disk full?): the log has stopped</translation>
    </message>
    <message>
        <source>无法记录：%1</source>
        <translation>Cannot log: %1</translation>
    </message>
    <message>
        <source>正在记录到 %1</source>
        <translation>Logging to %1</translation>
    </message>
    <message>
        <source>记录已保存到 %1</source>
        <translation>Log saved to %1</translation>
    </message>
</context>
</TS>
