// The player head lives with the skin pictures; the shell keeps its import path.
export { AccountAvatar } from "../skins/AccountAvatar";
