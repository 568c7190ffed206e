// The console's own texts, exactly as operators know them (UTF-8).
#pragma once

namespace tolmara::console::texts {

inline constexpr char kCaptionError[] = "错误";
inline constexpr char kCaptionQuestion[] = "提示";
inline constexpr char kCaptionAttention[] = "注意";
inline constexpr char kCaptionTest[] = "测试";

inline constexpr char kStarting[] = "正在启动认证服务器，请稍候！";
inline constexpr char kStopping[] = "正在停止认证服务器，请稍候！";
inline constexpr char kStartFailed[] = "启动认证服务器失败！";
inline constexpr char kStopSignalFailed[] = "通知认证服务器停止失败：打开事件失败！";
inline constexpr char kServerFault[] = "认证服务器出现故障！";
// After a save; %d is the port.
inline constexpr char kPortTakenAfterSave[] = "端口%d已被占用,Tolmara启动失败,请配置其它端口!";

// Settings checks, in the order they run.
inline constexpr char kPortFormat[] = "认证端口输入格式错误，请重新输入！";
inline constexpr char kPortRange[] = "认证端口超出范围，请重新输入！";
inline constexpr char kSecretMismatch[] = "认证密码和确认密码不一致，请重新输入！";
inline constexpr char kUserFieldEmpty[] = "用户名字段不能为空！";
inline constexpr char kPassFieldEmpty[] = "密码字段不能为空！";
inline constexpr char kTableNameEmpty[] = "数据表字段不能为空！";
inline constexpr char kConnectionStringEmpty[] = "连接字符串不能为空";
inline constexpr char kTimeoutNotPositive[] = "超时时间必须大于0";
inline constexpr char kRestartQuestion[] = "配置已保存，若要立即应用，需要\n重启认证服务器，是否重启？";


// The sheet, its tray icon and the running-state page.
inline constexpr char kSheetCaption[] = "Tolmara配置";
inline constexpr char kTrayTip[] = "Tolmara配置程序正在运行...";
inline constexpr char kTrayShow[] = "显示窗口";
inline constexpr char kTrayExit[] = "退出程序";
inline constexpr char kSettingsUnreadable[] = "读取认证服务器配置失败";
// At start-up; %d is the port.
inline constexpr char kPortTakenAtStart[] = "端口%d已被占用,Tolmara启动失败,请配置其它端口再启动服务!";
inline constexpr char kExitQuestion[] = "选择“确定”将会退出Tolmara认证服务器，继续？";
inline constexpr char kNoLogToday[] = "不能打开今天的日志！";
// The title of the larger field in which the connection string is edited whole.
inline constexpr char kConnectionStringEditor[] = "连接字符串";
// No program on this desktop opens the log (no xdg-open); %s: the file.
inline constexpr char kNoLogViewer[] = "没有可以打开日志的程序（xdg-open，软件包 xdg-utils）。日志文件：\n%s";
inline constexpr char kStateStopped[] = "停止";
inline constexpr char kStateRunning[] = "运行中";
inline constexpr char kButtonStart[] = "启动";
inline constexpr char kButtonStop[] = "停止";

// The connection test.
inline constexpr char kConnectionCreateFailed[] = "连接创建失败";
inline constexpr char kConnectionTestFailed[] = "测试连接失败";
inline constexpr char kConnectionTestSucceeded[] = "测试连接成功";
// The busy indicator while a test waits for the database.
inline constexpr char kTestingConnection[] = "正在测试连接，请稍候...";

// 高级设置 and its client list.
inline constexpr char kAdvancedCaption[] = "高级设置";
inline constexpr char kLogAndLockoutCaption[] = "日志与锁定";
inline constexpr char kClientNameEmpty[] = "客户端名称不能为空！";
inline constexpr char kClientNameBad[] = "客户端名称最多64个字符，不能以空格开头或结尾，不能包含 = ; # [ ] 或控制字符！";
inline constexpr char kClientNameTaken[] = "已有同名的客户端，请换一个名称！";
inline constexpr char kClientsEveryone[] = "未设置客户端列表：回答所有地址的请求。";
inline constexpr char kClientsNobody[] = "客户端列表为空：所有请求都会被丢弃。";
inline constexpr char kClientsListed[] = "只回答列表中的地址和网段。";
inline constexpr char kClientDialogAdd[] = "添加客户端";
inline constexpr char kClientDialogEdit[] = "编辑客户端";

// A text longer than its field allows; %d is the limit.
inline constexpr char kTextTooLong[] = "输入的内容不能超过%d个字符。";

}  // namespace tolmara::console::texts
