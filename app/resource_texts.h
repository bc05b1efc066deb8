/* The program's own texts that Windows shows from the .exe files' version resources (Explorer's
   Properties, Task Scheduler). UTF-8, as #defines, because windres reads them; the .rc files say
   code_page(65001). The window's and the log's texts are in texts.h. */
#pragma once

/* Plain string literals that the preprocessor pastes in where a resource or installer script names
   them. The product name is written out again in the sentences below instead of being built from
   one macro, so a rename has to go through them one by one. Quotes inside the texts are «», which
   need no escaping in a literal. */
#define NDAS_TEXT_COMPANY "Команда разработчиков ndas-restart"
#define NDAS_TEXT_WINDOW_DESCRIPTION "Перезагрузка NDAS в плеере"
#define NDAS_TEXT_CONSOLE_DESCRIPTION "Перезагрузка NDAS в плеерах из командной строки"
#define NDAS_TEXT_COPYRIGHT "© 2026 Команда разработчиков ndas-restart, лицензия MIT"
/* The finish text below sends the user to this name in the Start menu, so the two must stay the
   same. */
#define NDAS_TEXT_SHORTCUT "Перезагрузка NDAS"

/* The installer's and the uninstaller's own sentences (packaging/windows/installer.nsi reads
   them). The installer's stock sentences put the name in the genitive, hence "программы «…»". */
#define NDAS_TEXT_SETUP_OF_PROGRAM "программы «Перезагрузка NDAS»"
/* Names the subfolder ndas-restart, as the foreign-folder sentence does; both must match the
   folder the installer really picks. */
#define NDAS_TEXT_SETUP_DIRECTORY "Программа «Перезагрузка NDAS» будет установлена в эту папку. Если программа уже установлена, здесь ее папка, и новая версия заменит прежнюю. В папку с чужими файлами программа не ставится: она встанет в ее подпапку ndas-restart."
#define NDAS_TEXT_SETUP_FOLDER_IS_FILE "Это файл, а не папка. Укажите папку для программы «Перезагрузка NDAS»:"
/* Asks for a second press of «Установить»: the first one has to stop at this message with the
   subfolder filled in. */
#define NDAS_TEXT_SETUP_FOLDER_FOREIGN "В папке есть файлы, которые не ставила эта программа; их она не тронет и встанет в подпапку ndas-restart. Нажмите «Установить» еще раз, чтобы поставить ее сюда:"
#define NDAS_TEXT_SETUP_FOLDER_NOT_OURS "В этой папке есть файлы, которые не ставила программа «Перезагрузка NDAS». Укажите пустую или новую папку:"
#define NDAS_TEXT_SETUP_FOLDER_NOT_MADE "Не удалось создать папку для программы «Перезагрузка NDAS». Укажите другую папку:"
/* Promises that «Отмена» keeps the previous version whole, which holds only while no file has been
   replaced yet. */
#define NDAS_TEXT_SETUP_RUNNING "Программа «Перезагрузка NDAS» запущена (окно или ndas-restart-cli), и ее файлы нельзя заменить. Закройте программу и нажмите «Повтор»; «Отмена» прервет установку, прежняя версия останется как была."
/* Ends in «Файл:», so the path of the held file has to follow it. */
#define NDAS_TEXT_SETUP_FILE_HELD "Файл программы «Перезагрузка NDAS» открыт другой программой (например, антивирусом), и его нельзя заменить. Подождите или закройте ее и нажмите «Повтор»; «Отмена» прервет установку, прежняя версия останется как была. Файл:"
#define NDAS_TEXT_SETUP_FINISH_TITLE "Программа «Перезагрузка NDAS» установлена"
#define NDAS_TEXT_SETUP_FINISH_TEXT "Запустить ее можно из меню «Пуск»: «Перезагрузка NDAS». Нажмите «Готово», чтобы закрыть установщик."
#define NDAS_TEXT_UNINSTALL_CONFIRM "Программа «Перезагрузка NDAS» будет удалена из этой папки. Файлы, которые ставила не она или которые изменены после установки, останутся на месте."
#define NDAS_TEXT_UNINSTALL_RUNNING "Программа «Перезагрузка NDAS» запущена (окно или ndas-restart-cli), и ее файлы нельзя удалить. Закройте программу и нажмите «Повтор»; «Отмена» оставит программу установленной, как была."
#define NDAS_TEXT_UNINSTALL_FILE_HELD "Файл программы «Перезагрузка NDAS» открыт другой программой (например, антивирусом), и его нельзя удалить. Подождите или закройте ее и нажмите «Повтор»; «Отмена» оставит программу установленной, как была. Файл:"
/* Ends in «Папка:» and says nothing was deleted, so it fits only before the first removal. */
#define NDAS_TEXT_UNINSTALL_NOT_HERE "В этой папке нет установленной программы «Перезагрузка NDAS», и ничего не удалено. Удалите программу в «Программах и компонентах» или запустите uninstall.exe из ее папки. Папка:"
/* Unlike the two «Отмена» texts above, this one admits a partial removal; the entry in «Программы
   и компоненты» must survive for the second run it asks for. */
#define NDAS_TEXT_UNINSTALL_NOT_FINISHED "Удалить программу «Перезагрузка NDAS» до конца не удалось: ее файлы, открытые другой программой, остались в папке, и программа осталась в «Программах и компонентах». Запустите удаление еще раз, когда файлы закроют. Папка:"
