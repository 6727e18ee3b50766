#pragma once
// The viewer's working folders and its "ProConfig" values in "Config.ini".
//
// Folders, all without a trailing separator (the root "/" keeps its own):
// - data folder: the local application data ($XDG_DATA_HOME, else
//   ~/.local/share) + "LumoImagebox"; created;
// - user folder: data folder + "User"; created;
// - large-disk folder: the data folder (there are no drives to measure);
// - program folder: the folder of the running executable;
// - languager and rtmp folders: program folder + "languager" / "rtmp_nginx";
//   not created.
// Config.ini lies in the program folder; when that folder cannot be written,
// $XDG_CONFIG_HOME/LumoImagebox/Config.ini takes the writes and overlays it
// (see ProfileBase).

#include <mutex>
#include <string>

#include "common/profile_base.h"

class ProfileService : public ProfileBase {
 public:
  ProfileService() = default;

  // The process's service, created on first use from any thread, deleted at
  // process exit.
  static ProfileService* GetInstance();

  // Works out the folders, creates the data and user folders, registers the
  // defaults and loads Config.ini. False when the local application data or
  // the program folder cannot be found (the folders after that point stay
  // empty and Config.ini is not loaded).
  bool Init();
  // The same with the three base folders given; an empty one counts as not
  // found (an empty user-config folder means no user copy of Config.ini).
  bool Init(const std::wstring& local_app_data, const std::wstring& program_folder,
            const std::wstring& user_config_folder);

  // Copies; empty before Init.
  std::wstring GetUserFolder() const;
  std::wstring GetProgramFolder() const;
  std::wstring GetDataFolder() const;
  std::wstring GetLargeDiskFolder() const;
  std::wstring GetLanguagerFolder() const;
  std::wstring GetRtmpFolder() const;

  // Config path = program folder + "Config.ini"; registers "LanguagerID" 1,
  // "UpdatePlugin" 0 and "UpdateRedbar" 0; then LoadConfig.
  void LoadConfigDefaults();
  // Reads every registered value from Config.ini.
  void LoadConfig();

 private:
  mutable std::mutex folders_mutex_;
  std::wstring large_disk_folder_;
  std::wstring user_folder_;
  std::wstring languager_folder_;
  std::wstring program_folder_;
  std::wstring rtmp_folder_;
  std::wstring data_folder_;
  std::wstring user_config_folder_;
};
