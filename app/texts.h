// The program's own texts, as CP1251 bytes. Read-only; any thread.
#pragma once

#include <string_view>

#include "platform/ui/cp1251.h"

namespace texts {

inline constexpr std::string_view kCaption = "Программа восстановления связи по NDAS с плеером Iconbit"_cp1251;
inline constexpr std::string_view kAddressLabel = "IP адрес плеера"_cp1251;
inline constexpr std::string_view kStartButton = "Перегрузить NDAS"_cp1251;
inline constexpr std::string_view kExitButton = "Выход"_cp1251;
inline constexpr std::string_view kDefaultAddress = "192.168.1.12";

inline constexpr std::string_view kBannerTitle =
    "Программа восстановления работы NDAS в плеерах Iconbit ver 0.01 alfa"_cp1251;
inline constexpr std::string_view kBannerAuthor = "Сделано командой разработчиков ndas-restart, 2026"_cp1251;
inline constexpr std::string_view kBannerAddressPrefix = "IP адрес этого компьютера: "_cp1251;
inline constexpr std::string_view kBannerNeeds = "Для работы программы необходимо:"_cp1251;
inline constexpr std::string_view kBannerStep1 =
    "1. В плеере должен быть разрешен telnet (альтернативная прошивка);"_cp1251;
inline constexpr std::string_view kBannerStep2 = "2. Правильно выставить адрес плеера;"_cp1251;
inline constexpr std::string_view kBannerStep3 = "3. Нажать кнопку \"Перегрузить NDAS\"."_cp1251;

// The separator that ends the banner and every session.
inline constexpr std::string_view kSeparator =
    "--------------------------------------------------------------------------------------------------------------------";

inline constexpr std::string_view kConnectFailed =
    "Соединение с плеером не установлено, проверте IP адрес плеера."_cp1251;
inline constexpr std::string_view kRestarted = "NDAS в плеере перегружен . . ."_cp1251;
inline constexpr std::string_view kInterrupted = "Связь с плеером прервана, NDAS не перегружен."_cp1251;

// Right after the banner when the settings file is there but gave no usable password; the
// file's full path goes between the two parts. Never the password itself.
inline constexpr std::string_view kPasswordUnusableBefore = "Пароль не взят из файла "_cp1251;
inline constexpr std::string_view kPasswordUnusableAfter =
    ", используется пароль по умолчанию. Впишите в файл строку Password=пароль "
    "(русские или латинские буквы, цифры, знаки)."_cp1251;

static_assert(kSeparator.size() == 116);

}  // namespace texts
