#include "shell/command_support.h"

#include <sys/stat.h>

#include <filesystem>

#include "console/cp850.h"
#include "console/locale_text.h"
#include "files/atomic_file.h"
#include "pictures/picture_files.h"
#include "shell/commands.h"

namespace {

const char* const USAGE_LINES[] = {
    "usage : korandel                               le dialogue",
    "        korandel build IMAGE1 IMAGE2 EPROM     fait l'EPROM des deux images",
    "        korandel verify IMAGE1 IMAGE2 EPROM    compare l'EPROM aux deux images",
    "        korandel decode EPROM IMAGE1 IMAGE2    contrôle l'EPROM et en tire les deux images",
    "        korandel fit SOURCE IMAGE [OPTIONS]    ajuste une image quelconque en 400 × 288, huit couleurs",
    "        korandel build --fit [OPTIONS] SOURCE1 SOURCE2 EPROM",
    "                                               fait l'EPROM de deux images quelconques, ajustées",
    "        OPTIONS de fit : [--crop | --stretch] [--dither diffusion|ordered|none] [--square-pixels]",
    "        korandel pattern MIRE IMAGE            écrit la mire MIRE en BMP 24 bits",
    "        korandel pattern card IMAGE --text TEXTE",
    "                                               la mire complète, TEXTE dans son cartouche",
    "        korandel pattern --list                la liste des mires",
    "        korandel show EPROM [--picture 1|2] [--safe-areas] [VUE.png]",
    "                                               l'EPROM comme un téléviseur la montre",
    "        korandel --help | -h                   cette aide",
    "        korandel --version                     la version",
    "état de sortie : 0 fait, 1 différences ou anomalies, 2 problème",
};

// Whether two paths name one file: the same file when both exist, else the same place.
bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  // Made absolute first: "o.bmp" and "./o.bmp" are one place even when the file is not there yet.
  return fs::weakly_canonical(fs::absolute(a, error), error) == fs::weakly_canonical(fs::absolute(b, error), error);
}

// Reads an EPROM image of exactly IMAGE_BYTES bytes; false with `reason` (code page 850).
bool read_image_file(const std::string& path, ImageBytes& image, std::string& reason) {
  auto wrong_size = [&reason](const std::string& size) {
    reason = size + cp850(" octets, 524288 attendus");
    return false;
  };
  // A file of another length is refused before any of it is read.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size != IMAGE_BYTES) {
    return wrong_size(std::to_string(status.st_size));
  }
  if (!read_whole_file(path, IMAGE_BYTES, image, reason)) return false;
  if (image.size() > static_cast<size_t>(IMAGE_BYTES)) return wrong_size(cp850("plus de 524288"));
  if (image.size() < static_cast<size_t>(IMAGE_BYTES)) return wrong_size(std::to_string(image.size()));
  return true;
}

}  // namespace

std::string say(std::string_view readable) { return to_locale_text(cp850(readable)); }

std::string about(const std::string& path, const std::string& reason) {
  return path + to_locale_text(" : " + reason);
}

void write_usage(std::ostream& stream) {
  for (const char* line : USAGE_LINES) stream << say(line) << '\n';
}

int usage_error(std::ostream& error, const std::string& problem) {
  error << say("korandel : ") << problem << '\n' << say("Essayez « korandel --help ».") << '\n';
  return COMMAND_TROUBLE;
}

bool is_help(const std::string& argument) { return argument == "--help" || argument == "-h"; }

bool load(const std::string& path, Picture& picture, std::ostream& error) {
  std::string reason;
  if (read_picture_file(path, picture, reason)) return true;
  error << about(path, reason) << '\n';
  return false;
}

bool load_image(const std::string& path, ImageBytes& image, std::ostream& error) {
  std::string reason;
  if (read_image_file(path, image, reason)) return true;
  error << about(path, reason) << '\n';
  return false;
}

bool distinct(const std::string& written, std::initializer_list<const std::string*> others, std::ostream& error) {
  for (const std::string* other : others) {
    if (same_file(written, *other)) {
      error << written << say(" : même fichier que ") << *other << '\n';
      return false;
    }
  }
  return true;
}

void write_report(std::ostream& output, const std::string& name, const std::vector<std::string>& lines) {
  output << name;
  for (const std::string& line : lines) output << to_locale_text(line) << '\n';
}

void write_anomalies(std::ostream& output, const std::string& image_path, const ImageComparison& comparison) {
  write_report(output, image_path, anomaly_report(comparison));
}
