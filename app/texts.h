// The program's own texts, as CP1251 bytes. Read-only; any thread.
#pragma once

#include <string_view>

#include "app/session_limits.h"
#include "platform/encoding/cp1251.h"
#include "telnet/telnet_defaults.h"

namespace texts {

// A limit as the lines that state it give it: whole seconds, rounded up.
constexpr int StatedSeconds(int ms) { return (ms + 999) / 1000; }

// A count of seconds as it follows "за": 1 and 21 секунду, 2 to 4 and 22 секунды, 5 to 20 and
// 25 секунд.
consteval cp1251::Literal<32> SecondsAfterZa(int seconds) {
  const int ones = seconds % 10, tens = seconds / 10 % 10;
  cp1251::Literal<32> out;
  out.Append(cp1251::Decimal(seconds).View());
  if (tens == 1 || ones == 0 || ones >= 5)
    out.Append(" секунд"_cp1251);
  else if (ones == 1)
    out.Append(" секунду"_cp1251);
  else
    out.Append(" секунды"_cp1251);
  return out;
}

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

// Why a connect failed: one of these follows kConnectFailed.
inline constexpr std::string_view kConnectRefused =
    cp1251::Joined<"Плеер отказал в соединении: порт ", cp1251::Decimal(kTelnetPort),
                   " закрыт. Включите telnet в прошивке плеера.">();
inline constexpr std::string_view kConnectNoAnswer =
    cp1251::Joined<"Плеер не ответил за ", SecondsAfterZa(StatedSeconds(kConnectLimitMs)),
                   ": адрес неверен, плеер выключен или в другой сети.">();
inline constexpr std::string_view kConnectBadAddress =
    "Адрес плеера не распознан. Введите IPv4 адрес вида 192.168.1.12."_cp1251;
// A name whose lookup gave no answer in time: the seconds follow, then kConnectLookupSlowEnd.
inline constexpr std::string_view kConnectLookupSlowStart = "Имя плеера не удалось найти за "_cp1251;
inline constexpr std::string_view kConnectLookupSlowEnd =
    " с: служба имен сети не ответила. Введите IPv4 адрес плеера вида 192.168.1.12."_cp1251;
inline constexpr std::string_view kConnectNetworkUnreachable =
    "Сеть плеера недоступна с этого компьютера. Проверьте адрес плеера и подключение к сети."_cp1251;
inline constexpr std::string_view kConnectHostUnreachable =
    "Плеер недоступен. Проверьте, что он включен и подключен к сети."_cp1251;
inline constexpr std::string_view kConnectAccessDenied =
    "Соединение запрещено брандмауэром этого компьютера. Разрешите программе доступ к сети."_cp1251;
inline constexpr std::string_view kConnectNoResources =
    "Системе не хватило ресурсов для соединения. Закройте лишние программы и попробуйте снова."_cp1251;
// A failure no system gave a code for (our own close, a start after the connect): no code is made up.
inline constexpr std::string_view kConnectOtherNoCode = "Ошибка сети. Попробуйте еще раз."_cp1251;
// The system's code follows, then kConnectOtherEnd.
inline constexpr std::string_view kConnectOtherStart = "Ошибка сети (код "_cp1251;
inline constexpr std::string_view kConnectOtherEnd = "). Попробуйте еще раз."_cp1251;
// This computer's networks ("192.168.1.0/24, ...") follow, then kOutsideNetworksEnd.
inline constexpr std::string_view kOutsideNetworksStart = "Адрес плеера вне сети этого компьютера ("_cp1251;
inline constexpr std::string_view kOutsideNetworksEnd = "). Введите адрес плеера из этой сети."_cp1251;
inline constexpr std::string_view kNoNetworks =
    "Этот компьютер не подключен к сети. Подключите его к сети плеера."_cp1251;

// The search for players after a failed connect, and on the console program's --find. The
// networks ("192.0.2.0/24, 198.51.100.0/24") go between the two parts of each start/end pair.
inline constexpr std::string_view kSearchStart = "Ищу плеер в сетях этого компьютера ("_cp1251;
inline constexpr std::string_view kSearchEnd = ") . . ."_cp1251;
// Exactly one player: its address, then kSearchFoundOneEnd; then the line that tells how to keep
// it, with the settings file's path (kSettingsFileUnknown without one) and the address.
inline constexpr std::string_view kSearchFoundOneStart = "Найден плеер "_cp1251;
// Between the address and the host's prompt line, which lets the user tell the player from a
// router or another Telnet device before anything is sent to it.
inline constexpr std::string_view kSearchFoundOnePrompt = " (его приглашение: "_cp1251;
inline constexpr std::string_view kSearchFoundOneEnd =
    "), его адрес вписан в поле адреса. Если это ваш плеер, нажмите \"Перегрузить NDAS\" еще раз."_cp1251;
// The same when the user changed the address field during the search: the field stays.
inline constexpr std::string_view kSearchFoundOneFieldKept =
    "). Поле адреса вы изменили во время поиска, оно оставлено как есть; чтобы перегрузить "
    "найденный плеер, впишите в поле его адрес."_cp1251;
inline constexpr std::string_view kSearchKeepStart = "Чтобы программа сразу бралась за этот плеер, впишите в файл "_cp1251;
inline constexpr std::string_view kSearchKeepMiddle = " строку Address="_cp1251;
inline constexpr std::string_view kSearchKeepEnd = "."_cp1251;
// Several: a line each, the address, kSearchPlayerSeparator and the player's prompt; then this.
inline constexpr std::string_view kSearchPlayerSeparator = "   ";
inline constexpr std::string_view kSearchFoundSeveral =
    "Найдено несколько плееров. Впишите адрес нужного в поле адреса и нажмите кнопку еще раз."_cp1251;
inline constexpr std::string_view kSearchNoneStart = "Никто в сетях "_cp1251;
inline constexpr std::string_view kSearchNoneEnd =
    cp1251::Joined<" не отвечает на порту ", cp1251::Decimal(kTelnetPort),
                   " как плеер. Проверьте, что плеер включен и подключен к той же сети, "
                   "а в его прошивке включен telnet.">();
// After kSearchNoneEnd: a player on Wi-Fi or a busy network may not have heard the call.
inline constexpr std::string_view kSearchNoneAgain =
    "Плеер в беспроводной или загруженной сети мог не расслышать вызов: нажмите \"Перегрузить NDAS\" "
    "еще раз, чтобы поискать снова."_cp1251;
inline constexpr std::string_view kCliSearchNoneAgain =
    "Плеер в беспроводной или загруженной сети мог не расслышать вызов: запустите поиск еще раз "
    "(ndas-restart-cli --find)."_cp1251;
// The search itself broke down on this computer (no window stays busy for it).
inline constexpr std::string_view kSearchFailed =
    "Поиск плеера прервался из-за сбоя на этом компьютере. Впишите адрес плеера в поле сами или "
    "нажмите \"Перегрузить NDAS\" еще раз."_cp1251;
inline constexpr std::string_view kCliSearchFailed =
    "Поиск плеера прервался из-за сбоя на этом компьютере. Укажите адрес плеера сами или запустите "
    "поиск еще раз."_cp1251;
// More networks left out than searched: which ones were, between the two parts.
inline constexpr std::string_view kSearchOnlySomeStart =
    "У этого компьютера больше сетей, чем ищется за раз; искал только в "_cp1251;
inline constexpr std::string_view kSearchOnlySomeEnd =
    ". Если плеер в другой сети, впишите его адрес сами."_cp1251;

// The descriptor limit lets the search hold too few sockets at once: it goes in turns.
inline constexpr std::string_view kSearchInTurns =
    "Поиск идет медленнее обычного из-за предела системы на число открытых файлов. Чтобы искать "
    "быстрее, поднимите предел перед запуском программы, например командой ulimit -n 4096."_cp1251;

// An Address line that cannot be used: the file's full path goes between the two parts.
inline constexpr std::string_view kAddressUnusableBefore = "Адрес плеера не взят из файла "_cp1251;
inline constexpr std::string_view kAddressUnusableAfter =
    ". Впишите в файл строку Address=адрес (IPv4 адрес вида 192.168.1.12 или имя плеера)."_cp1251;

// A refused password: the settings file's path follows (kSettingsFileUnknown without one), then
// kPasswordRefusedEnd.
inline constexpr std::string_view kPasswordRefusedStart = "Плеер не принял пароль. Впишите верный пароль в файл "_cp1251;
inline constexpr std::string_view kSettingsFileUnknown = "настроек"_cp1251;
inline constexpr std::string_view kPasswordRefusedEnd = " строкой Password=пароль и попробуйте снова."_cp1251;

// The window's dialog for the refused password: its caption, what happened (the player's address
// between the two parts), the field's label and the two buttons. Then, in the log, the line that
// a new attempt begins with the typed password, or why a typed one cannot be sent.
inline constexpr std::string_view kPasswordAskCaption = "Пароль плеера"_cp1251;
inline constexpr std::string_view kPasswordAskStart = "Плеер "_cp1251;
inline constexpr std::string_view kPasswordAskEnd = " не принял пароль root."_cp1251;
inline constexpr std::string_view kPasswordAskLabel = "Введите верный пароль:"_cp1251;
inline constexpr std::string_view kPasswordAskOk = "Войти"_cp1251;
inline constexpr std::string_view kPasswordAskCancel = "Отмена"_cp1251;
inline constexpr std::string_view kPasswordRetry = "Пробую введенный пароль: соединяюсь с плеером еще раз."_cp1251;
inline constexpr std::string_view kPasswordTypedUnusable =
    "Введенный пароль не отправлен: в нем есть знак, которого нет в кодировке плеера. Введите пароль "
    "русскими или латинскими буквами, цифрами, знаками."_cp1251;

// A silent player: the seconds follow, then kSilenceEnd.
inline constexpr std::string_view kSilenceStart = "Плеер не отвечает "_cp1251;
inline constexpr std::string_view kSilenceEnd = " с, связь разорвана."_cp1251;

// A session that ran past its overall limit: the seconds follow, then kSessionLimitEnd.
inline constexpr std::string_view kSessionLimitStart = "Плеер не закончил работу за "_cp1251;
inline constexpr std::string_view kSessionLimitEnd =
    " с, связь разорвана. Перезагрузите плеер и попробуйте снова."_cp1251;

// The last line of a session that ended after a module was unloaded and before lsmod listed all
// three again: in the window, and in the console program.
inline constexpr std::string_view kMayBeWithoutNdas =
    "Плеер мог остаться без NDAS: модули выгружены, а их загрузка не подтверждена. "
    "Нажмите \"Перегрузить NDAS\" еще раз."_cp1251;
inline constexpr std::string_view kMayBeWithoutNdasCli =
    "Плеер мог остаться без NDAS: модули выгружены, а их загрузка не подтверждена. "
    "Запустите программу еще раз."_cp1251;

// A module command the player answered with a failure: the module ("ndas_emu") goes between
// the start and a middle, the player's words, on one line, between the middle and an end.
// rmmod's answer, then insmod's; the window's end, and the console program's.
inline constexpr std::string_view kModuleFailedStart = "NDAS не перегружен: модуль "_cp1251;
inline constexpr std::string_view kModuleNotUnloadedMiddle = " не выгружен, плеер ответил: \""_cp1251;
inline constexpr std::string_view kModuleNotReloadedMiddle = " не загружен заново, плеер ответил: \""_cp1251;
inline constexpr std::string_view kModuleFailedEnd =
    "\". Диск плеера, возможно, занят с компьютера: освободите его там и нажмите \"Перегрузить NDAS\" "
    "еще раз."_cp1251;
// What stands where the player's words in an outcome line are cut short (app/module_answers.h).
inline constexpr std::string_view kCutMark = "…"_cp1251;
inline constexpr std::string_view kModuleFailedEndCli =
    "\". Диск плеера, возможно, занят с компьютера: освободите его там и запустите программу "
    "еще раз."_cp1251;

// A session cut short after the first module was unloaded: the program connects again, once,
// and runs the whole script again.
inline constexpr std::string_view kSessionRetry =
    "Связь с плеером прервалась посреди перезагрузки NDAS, соединяюсь еще раз."_cp1251;

// What the log shows wherever the player's text holds the password; its length is not the
// password's.
inline constexpr std::string_view kPasswordMask = "*****";

// All eight commands went out but lsmod did not list every module: the missing ones follow
// ("ndas_core, ndas_emu"), then kModulesMissingEnd.
inline constexpr std::string_view kModulesMissingStart = "NDAS не перегружен: плеер не загрузил модули "_cp1251;
inline constexpr std::string_view kModulesMissingEnd = ". Перезагрузите плеер."_cp1251;
// Right after the banner when the settings file is there but gave no usable password; the
// file's full path goes between the two parts. Never the password itself.
inline constexpr std::string_view kPasswordUnusableBefore = "Пароль не взят из файла "_cp1251;
inline constexpr std::string_view kPasswordUnusableAfter =
    ", используется пароль по умолчанию. Впишите в файл строку Password=пароль "
    "(русские или латинские буквы, цифры, знаки)."_cp1251;

// The console program's own texts.
inline constexpr std::string_view kCliUsage = cp1251::Joined<
    "Использование: ndas-restart-cli [--quiet] [--settings ФАЙЛ] [АДРЕС...]\n"
    "               ndas-restart-cli --find\n"
    "Перегружает NDAS в плеерах по указанным IPv4 адресам, во всех сразу, и выводит\n"
    "ход работы. Без адреса берет адрес из строки Address= файла настроек.\n"
    "  --find           найти плееры в сетях этого компьютера (порт ",
    cp1251::Decimal(kTelnetPort),
    ", приглашение\n"
    "                   login:) и вывести по строке на каждый, как только ответил:\n"
    "                   адрес, табуляция, приглашение плеера. Когда читатель вывода\n"
    "                   уходит (| head -n 1), поиск заканчивается, это не ошибка.\n"
    "                   Выберите свой плеер по приглашению и укажите его адрес.\n"
    "  -q, --quiet      вывести только итог каждого плеера, одной строкой; неудачи\n"
    "                   также в стандартный поток ошибок (для cron)\n"
    "  --settings ФАЙЛ  взять пароль и адрес из этого файла настроек вместо обычного\n"
    "                   (или --settings=ФАЙЛ)\n"
    "  -h, --help, /?   показать эту справку\n"
    "  --version        показать имя и версию программы\n"
    "Ctrl+C во время перезагрузки: программа сначала доводит ее до конца, чтобы плеер\n"
    "не остался без NDAS; второе Ctrl+C прерывает сразу.\n"
    "Если связь прервется после выгрузки модулей, программа сразу соединяется еще раз\n"
    "и повторяет перезагрузку целиком, один раз.\n"
    "Код завершения: 0 - NDAS перегружен во всех плеерах; 1 - в каком-то плеере\n"
    "сеанс не завершен, модуль не выгружен (диск занят с компьютера) или модули\n"
    "не загружены; 2 - какой-то плеер недоступен;\n"
    "64 - неверный вызов; 74 - справку не удалось вывести; 130 - прервано Ctrl+C;\n"
    "143 - прервано сигналом TERM. С --find: 0 - найден хотя бы один плеер;\n"
    "2 - ни одного; 74 - список не удалось вывести (ушедший читатель - не ошибка).">();
inline constexpr std::string_view kCliSeeHelp = "Справка: ndas-restart-cli --help"_cp1251;
inline constexpr std::string_view kCliUnknownOption = "Неизвестный параметр: "_cp1251;
inline constexpr std::string_view kCliNeedsValue = "Не указано значение параметра "_cp1251;
inline constexpr std::string_view kCliNoAddress =
    "Не указан адрес плеера, и в файле настроек нет строки Address=адрес."_cp1251;
inline constexpr std::string_view kCliFindWithAddress = "С --find адрес не указывают: "_cp1251;
// The address as given follows.
inline constexpr std::string_view kCliGivenTwice = "Адрес указан дважды, плеер обрабатывается один раз: "_cp1251;
inline constexpr std::string_view kCliOutputFailed =
    "ndas-restart-cli: вывод не удалось записать (канал закрыт или диск полон); сеансы с плеерами "
    "доводятся до конца, код завершения - их итог."_cp1251;
// --find's list, when standard output fails otherwise than by a reader that went away.
inline constexpr std::string_view kCliFindOutputFailed =
    "ndas-restart-cli: список найденных плееров не удалось вывести (ошибка записи, например диск полон)."_cp1251;
inline constexpr std::string_view kCliInterruptFinishing =
    "Прервано. Программа сначала доводит перезагрузку до конца, чтобы плеер не остался без NDAS; "
    "прервите еще раз, чтобы закончить сразу."_cp1251;
inline constexpr std::string_view kCliInterruptedMidScript =
    "Прервано во время перезагрузки: плеер может остаться без NDAS. Запустите программу снова, "
    "и она восстановит его."_cp1251;

// kModulesMissingStart's singular, for one missing module.
inline constexpr std::string_view kModuleMissingStart = "NDAS не перегружен: плеер не загрузил модуль "_cp1251;

// The console program's settings file and quiet mode. Every line it writes to standard error
// starts with the program's name, "ndas-restart-cli: ".
// A settings file named with --settings that cannot be read: the path, then one reason.
inline constexpr std::string_view kCliSettingsUnreadable = "Файл настроек не прочитан: "_cp1251;
inline constexpr std::string_view kCliSettingsMissing = ": такого файла нет"_cp1251;
inline constexpr std::string_view kCliSettingsNotAFile = ": это не файл"_cp1251;
inline constexpr std::string_view kCliSettingsNoAccess = ": нет прав на чтение"_cp1251;
inline constexpr std::string_view kCliSettingsReadFailed = ": прочитать не удалось"_cp1251;
// A settings file others may read: its path goes between the two parts, and once more at the end.
inline constexpr std::string_view kCliSettingsOpenBefore = "Файл настроек "_cp1251;
inline constexpr std::string_view kCliSettingsOpenAfter =
    " могут читать другие пользователи, а в нем пароль root. Закройте его: chmod 600 "_cp1251;

static_assert(kSeparator.size() == 116);

}  // namespace texts
