// Every endpoint role the back-end knows (a unit test keeps this list whole). A devhost started by a
// browser check gets all of them at loopback: the served ones at the fakes, the rest at a closed port.
import { writeFileSync } from "node:fs";

export const ENDPOINT_ROLES = ["gameMeta", "libraries", "assets", "fabricMeta", "fabricMaven", "forgeMaven", "forgePromotions",
  "neoforgeMaven", "modrinthApi", "modrinthCdn", "adoptiumApi", "microsoftLogin", "xboxUserAuth", "xboxXsts",
  "minecraftServices", "sessionServer", "mojangApi", "textures", "namemc", "namemcWww", "namemcEnglish", "namemcImages",
  "renderService", "controlPlane"];

export const CLOSED_PORT = "https://127.0.0.1:9";

// Writes the endpoints file: `served` maps roles to their fakes' bases.
export function writeEndpoints(file, served = {}) {
  for (const role of Object.keys(served)) if (!ENDPOINT_ROLES.includes(role)) throw new Error(`unknown endpoint role ${role}`);
  writeFileSync(file, JSON.stringify(Object.fromEntries(ENDPOINT_ROLES.map((role) => [role, served[role] ?? CLOSED_PORT]))));
  return file;
}
