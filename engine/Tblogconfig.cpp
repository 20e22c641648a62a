/*
 * Reads one blog-type INI file into a TBlogConfig and remembers its folder, so the help and script
 * paths resolve against that folder through ResolveDataFile. TBlogConfigManager is filled from the
 * blog folder through LoadDataFolder, taking the ".ini" files and skipping hidden ones.
 */
#include "engine/Tblogconfig.h"

#include "engine/DataFolderLoad.h"
#include "engine/TMemIniFile.h"
#include "platform/shell/DataFolder.h"

#include <QFileInfo>

namespace {

const QString kConfig = QStringLiteral("CONFIG");
const QString kScript = QStringLiteral("SCRIPT");

} // namespace

TBlogConfig::TBlogConfig(const QString& path)
    : m_folder(QFileInfo(path).path())
{
    const TMemIniFile ini(path);
    SetName(ini.ReadString(kConfig, QStringLiteral("name"), QString()));
    SetHelp(ini.ReadString(kConfig, QStringLiteral("help"), QString()));
    SetSimpleText(ini.ReadString(kConfig, QStringLiteral("simpletext"), QString()));
    // Missing keys give defaults: EUC-JP for the page encoding and JScript for the script
    // language.
    SetEncode(ini.ReadString(kConfig, QStringLiteral("encode"), QStringLiteral("EUC-JP")));
    SetScriptFile(ini.ReadString(kScript, QStringLiteral("file"), QString()));
    SetLanguage(ini.ReadString(kScript, QStringLiteral("language"), QStringLiteral("JScript")));
}

QString TBlogConfig::GetHelpPath() const
{
    return shell::ResolveDataFile(m_folder, m_help);
}

QString TBlogConfig::GetScriptPath() const
{
    return shell::ResolveDataFile(m_folder, m_scriptFile);
}

void TBlogConfigManager::Load()
{
    LoadDataFolder(m_configs, QStringLiteral("blog"), shell::HiddenFiles::Skip, QLatin1String(".ini"));
}

int TBlogConfigManager::IndexForName(const QString& name) const
{
    for (size_t i = 0; i < m_configs.size(); ++i) {
        if (m_configs[i].GetName() == name)
            return static_cast<int>(i);
    }
    // With no match the index falls back to 0, so a project whose blog-type name no longer exists
    // still shows the first blog type.
    return m_configs.empty() ? -1 : 0;
}
