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

}  // namespace tolmara::console::texts
